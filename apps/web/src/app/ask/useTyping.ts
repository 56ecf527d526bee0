// The typing effect of an answer: one more character (code point) every 16 ms until the whole
// text shows. Progress is kept as a code-unit offset, so a tick costs the same at the end of a
// long answer as at its start.

import { useCallback, useEffect, useState } from 'react';
import type { EntityId } from '@harbex/core';

export const TYPE_TICK_MS = 16;

export interface TypingProgress {
  id: EntityId;
  /** Code units of the content shown. */
  shown: number;
  /** Code units of the whole content. */
  total: number;
  content: string;
}

/** The offset one code point further on. */
export function nextCodePoint(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code >= 0xd800 && code <= 0xdbff && at + 1 < text.length ? at + 2 : at + 1;
}

export function useTyping() {
  const [typing, setTyping] = useState<TypingProgress | null>(null);
  const running = typing !== null && typing.shown < typing.total;

  useEffect(() => {
    if (!running) return undefined;
    const timer = setInterval(() => {
      setTyping((t) => (t && t.shown < t.total ? { ...t, shown: nextCodePoint(t.content, t.shown) } : t));
    }, TYPE_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);

  const start = useCallback((id: EntityId, content: string) => setTyping({ id, content, shown: 0, total: content.length }), []);
  const stop = useCallback(() => setTyping(null), []);
  return { typing, start, stop };
}

/** What shows of a message: all of it unless it is the one being typed. */
export function shownText(typing: TypingProgress | null, id: EntityId, content: string): { text: string; done: boolean } {
  if (!typing || typing.id !== id) return { text: content, done: true };
  return { text: content.slice(0, typing.shown), done: typing.shown >= typing.total };
}
