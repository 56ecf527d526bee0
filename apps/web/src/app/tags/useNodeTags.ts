// The tags of one item, saved at once on every change. The item handed in may come from a list
// loaded before a tag was deleted elsewhere, so the item is read again on opening, and every save
// sends the service's last confirmed list with the changes made since (never a list the screen
// merely showed). Saves overlap when the user is quick, so each takes a sequence number: only the
// newest reply counts, and when the newest save fails the list goes back to the last one the
// service confirmed with the changes still on their way. Every tag is sent with a colour: a colour
// handed in with the change (a tag just created), else the user's colour for that tag, else the
// palette's first.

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
  api?: Pick<typeof nodeApi, 'setTags' | 'get'>;
}

export interface NodeTags {
  /** What the item shows now: the newest change, saved or not. */
  tags: string[];
  /** Shows `next` at once and saves it; `extra` gives colours of tags the user list does not know yet. */
  save: (next: string[], extra?: Record<string, string>) => Promise<void>;
}

/** One edit: the names put on and the names taken off, against whatever list it lands on. */
export interface TagChange {
  added: string[];
  removed: string[];
}

export function changeBetween(shown: readonly string[], next: readonly string[]): TagChange {
  return { added: next.filter((t) => !shown.includes(t)), removed: shown.filter((t) => !next.includes(t)) };
}

export function applyChanges(base: readonly string[], changes: readonly TagChange[]): string[] {
  let tags = [...base];
  for (const { added, removed } of changes) {
    tags = tags.filter((t) => !removed.includes(t));
    for (const name of added) if (!tags.includes(name)) tags.push(name);
  }
  return tags;
}

interface Pending {
  seq: number;
  change: TagChange;
}

export function useNodeTags(node: Node, { colors, onSaved, onToast, fallback, api = nodeApi }: NodeTagsOptions): NodeTags {
  const [tags, setTags] = useState<string[]>(() => [...(node.tags ?? [])]);
  const shown = useRef<string[]>(tags);
  const seq = useRef(0);
  const confirmed = useRef<{ seq: number; tags: string[] }>({ seq: 0, tags: [...(node.tags ?? [])] });
  const pending = useRef<Pending[]>([]);
  const held = useRef({ colors, onSaved, onToast, fallback, api });
  useEffect(() => {
    held.current = { colors, onSaved, onToast, fallback, api };
  });
  const tagsKey = JSON.stringify(node.tags ?? []);

  const show = useCallback((next: string[]) => {
    shown.current = next;
    setTags(next);
  }, []);
  const adopt = useCallback(
    (given: string[]) => {
      confirmed.current = { seq: seq.current, tags: given };
      pending.current = [];
      show(given);
    },
    [show],
  );

  useEffect(() => {
    adopt(JSON.parse(tagsKey) as string[]);
  }, [node.id, tagsKey, adopt]);

  useEffect(() => {
    let live = true;
    const asked = seq.current;
    // What the service holds now; an edit made meanwhile already carries it.
    held.current.api.get(node.id).then(
      (fresh) => live && seq.current === asked && adopt([...(fresh?.tags ?? [])]),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [node.id, adopt]);

  const save = useCallback(
    async (next: string[], extra: Record<string, string> = {}) => {
      const mine = ++seq.current;
      pending.current.push({ seq: mine, change: changeBetween(shown.current, next) });
      const sent = applyChanges(confirmed.current.tags, pending.current.map((p) => p.change));
      show(sent);
      const { colors: known, api: calls } = held.current;
      const send: Record<string, string> = {};
      for (const name of sent) send[name] = extra[name] ?? known[name] ?? DEFAULT_COLOR;
      try {
        const saved = await calls.setTags(node.id, sent, send);
        if (mine > confirmed.current.seq) {
          confirmed.current = { seq: mine, tags: [...(saved?.tags ?? sent)] };
          pending.current = pending.current.filter((p) => p.seq > mine);
        }
        if (mine !== seq.current) return;
        held.current.onSaved(saved);
      } catch (error) {
        pending.current = pending.current.filter((p) => p.seq !== mine);
        if (mine !== seq.current) return;
        show(applyChanges(confirmed.current.tags, pending.current.map((p) => p.change)));
        held.current.onToast(messageOf(error) || held.current.fallback || '保存失败', 'err');
      }
    },
    [node.id, show],
  );

  return { tags, save };
}
