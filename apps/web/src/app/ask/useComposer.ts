// The assistant's thread and composer together: the thread follows its end while the user has
// not scrolled up; scrolling up makes the composer compact (unless its input has focus) and
// closes the choosers, scrolling down or focusing restores it, with a short lock so the change of
// height does not count as scrolling. The composer's height follows its text within bounds, set
// on the next frame so a CSS transition can run from the previous height.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export const SCROLL_LOCK_MS = 280;
export const STICK_PX = 48;
export const SCROLL_STEP_PX = 8;

export interface ComposerSizes {
  compactPx: number;
  minPx: number;
  maxPx: number;
}

export interface ComposerOptions {
  /** What the thread shows; every change of these scrolls to the end while stuck. */
  messages: unknown;
  waiting: boolean;
  typed: number | undefined;
  draft: string;
  sizes: ComposerSizes;
  /** Runs when the composer turns compact. */
  onCompact: () => void;
  now?: () => number;
}

export function useComposer({ messages, waiting, typed, draft, sizes, onCompact, now = Date.now }: ComposerOptions) {
  const thread = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const stick = useRef(true);
  const lockUntil = useRef(0);
  const lastTop = useRef(0);
  const focused = useRef(false);
  const [compact, setCompact] = useState(false);
  const { compactPx, minPx, maxPx } = sizes;

  useLayoutEffect(() => {
    const el = thread.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [messages, waiting, typed]);

  useEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    const frame = requestAnimationFrame(() => {
      if (compact) {
        el.style.height = `${compactPx}px`;
        return;
      }
      const before = el.style.height;
      el.style.height = 'auto';
      const wanted = `${Math.min(maxPx, Math.max(minPx, el.scrollHeight))}px`;
      el.style.height = before;
      // Read back so the browser starts the transition from the previous height.
      void el.offsetHeight;
      el.style.height = wanted;
    });
    return () => cancelAnimationFrame(frame);
  }, [draft, compact, compactPx, minPx, maxPx]);

  const restore = () => {
    setCompact(false);
    lockUntil.current = now() + SCROLL_LOCK_MS;
  };

  return {
    thread,
    box,
    compact,
    /** Sending sticks to the end again. */
    beforeSend: () => {
      stick.current = true;
      if (compact) restore();
    },
    expand: () => {
      if (compact) restore();
    },
    onFocus: () => {
      focused.current = true;
      if (compact) restore();
    },
    onBlur: () => {
      focused.current = false;
    },
    onScroll: () => {
      const el = thread.current;
      if (!el || now() < lockUntil.current) return;
      const top = el.scrollTop;
      const delta = top - lastTop.current;
      lastTop.current = top;
      if (el.scrollHeight - top - el.clientHeight < STICK_PX) stick.current = true;
      if (delta < -SCROLL_STEP_PX) {
        stick.current = false;
        if (!focused.current) {
          setCompact(true);
          onCompact();
        }
      } else if (delta > SCROLL_STEP_PX && compact) restore();
    },
  };
}
