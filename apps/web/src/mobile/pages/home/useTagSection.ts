// The rows of a 常用 tag section. Each tag keeps the rows it last showed; they load when its
// section becomes current, again for another preview count, after a realtime reload (the lists'
// epoch), when the user taps the current tab again (`retry`), and when the connection comes back
// after a load that failed for it. A failed load leaves the rows held, or the failure with 重试
// where none were: never the placeholder rows for good.

import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf, ReloadWhenBack, type Node } from '@harbex/core';
import { loadTag } from '../lists/loaders';

export interface TagSection {
  /** The rows each tag showed last; a tag never loaded has none. */
  rows: Readonly<Record<string, Node[]>>;
  /** The failure of a tag's last load, while it stands. */
  failures: Readonly<Record<string, string>>;
  retry: () => void;
  edit: (tag: string, change: (list: Node[]) => Node[]) => void;
}

const without = <T,>(held: Readonly<Record<string, T>>, key: string): Readonly<Record<string, T>> => {
  if (!(key in held)) return held;
  const next = { ...held };
  delete next[key];
  return next;
};

export function useTagSection(tag: string | null, active: boolean, preview: number, epoch: number, onError: (text: string) => void): TagSection {
  const [rows, setRows] = useState<Readonly<Record<string, Node[]>>>({});
  const [failures, setFailures] = useState<Readonly<Record<string, string>>>({});
  const [attempt, setAttempt] = useState(0);
  const seq = useRef(0);
  const whenBack = useRef<ReloadWhenBack | null>(null);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  useEffect(() => {
    const watch = new ReloadWhenBack(retry);
    whenBack.current = watch;
    return () => watch.dispose();
  }, [retry]);

  useEffect(() => {
    if (tag === null || !active) return;
    const mine = ++seq.current;
    loadTag(tag).then(
      (nodes) => {
        if (mine !== seq.current) return;
        whenBack.current?.succeeded();
        setRows((held) => ({ ...held, [tag]: nodes.slice(0, preview) }));
        setFailures((held) => without(held, tag));
      },
      (error: unknown) => {
        if (mine !== seq.current) return;
        whenBack.current?.failed(error);
        setFailures((held) => ({ ...held, [tag]: messageOf(error) }));
        onError(messageOf(error));
      },
    );
  }, [tag, active, preview, epoch, attempt, onError]);

  const edit = useCallback((name: string, change: (list: Node[]) => Node[]) => setRows((held) => ({ ...held, [name]: change(held[name] ?? []) })), []);
  return { rows, failures, retry, edit };
}
