// The tags of one item, saved at once on every change. Saves overlap when the user is quick, so
// each takes a sequence number: only the newest reply counts, and when the newest save fails the
// list goes back to the last one the service confirmed (an earlier local list may itself never
// have been saved). Every tag is sent with a colour: a colour handed in with the change (a tag
// just created), else the user's colour for that tag, else the palette's first.

import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf, nodeApi, type Node } from '@harbex/core';
import type { ToastKind } from '@harbex/ui';
import { DEFAULT_COLOR } from './tagRules';

export interface NodeTagsOptions {
  /** The user's tag colours by name. */
  colors: Readonly<Record<string, string>>;
  onSaved: (node: Node) => void;
  onToast: (text: string, kind: ToastKind) => void;
  /** The failure text when the service gives none. */
  fallback?: string;
  api?: Pick<typeof nodeApi, 'setTags'>;
}

export interface NodeTags {
  /** What the item shows now: the newest change, saved or not. */
  tags: string[];
  /** Shows `next` at once and saves it; `extra` gives colours of tags the user list does not know yet. */
  save: (next: string[], extra?: Record<string, string>) => Promise<void>;
}

export function useNodeTags(node: Node, { colors, onSaved, onToast, fallback, api = nodeApi }: NodeTagsOptions): NodeTags {
  const [tags, setTags] = useState<string[]>(() => [...(node.tags ?? [])]);
  const seq = useRef(0);
  const confirmed = useRef<{ seq: number; tags: string[] }>({ seq: 0, tags: [...(node.tags ?? [])] });
  const held = useRef({ colors, onSaved, onToast, fallback, api });
  useEffect(() => {
    held.current = { colors, onSaved, onToast, fallback, api };
  });
  const tagsKey = JSON.stringify(node.tags ?? []);

  useEffect(() => {
    const given = JSON.parse(tagsKey) as string[];
    setTags(given);
    confirmed.current = { seq: seq.current, tags: given };
  }, [node.id, tagsKey]);

  const save = useCallback(
    async (next: string[], extra: Record<string, string> = {}) => {
      const mine = ++seq.current;
      setTags(next);
      const { colors: known, api: calls } = held.current;
      const send: Record<string, string> = {};
      for (const name of next) send[name] = extra[name] ?? known[name] ?? DEFAULT_COLOR;
      try {
        const saved = await calls.setTags(node.id, next, send);
        if (mine > confirmed.current.seq) confirmed.current = { seq: mine, tags: [...(saved?.tags ?? next)] };
        if (mine !== seq.current) return;
        held.current.onSaved(saved);
      } catch (error) {
        if (mine !== seq.current) return;
        setTags(confirmed.current.tags);
        held.current.onToast(messageOf(error) || held.current.fallback || '保存失败', 'err');
      }
    },
    [node.id],
  );

  return { tags, save };
}
