// Toast queues: each owner keeps its own, every toast leaves 3,000 ms after it came.
import { useCallback, useEffect, useRef, useState } from 'react';
import { visibleName } from './nameText';
import { Portal } from './portal';
import type { ToastItem, ToastKind } from './types';

export const TOAST_MS = 3000;

// Ids increase across the page so that toasts of different queues never share a key.
let lastToastId = 0;

export function useToast(): { items: ToastItem[]; push: (text: string, kind?: ToastKind) => void } {
  const [items, setItems] = useState<ToastItem[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const live = timers.current;
    return () => {
      for (const t of live) clearTimeout(t);
      live.clear();
    };
  }, []);
  const push = useCallback((text: string, kind: ToastKind = 'ok') => {
    const id = ++lastToastId;
    setItems((list) => [...list, { id, text, kind }]);
    const t = setTimeout(() => {
      timers.current.delete(t);
      setItems((list) => list.filter((i) => i.id !== id));
    }, TOAST_MS);
    timers.current.add(t);
  }, []);
  return { items, push };
}

const LEAD: Record<ToastKind, string> = { ok: '✓', warn: '!', err: '×' };

export function Toasts({ items }: { items: readonly ToastItem[] }) {
  if (items.length === 0) return null;
  return (
    <Portal>
      <div className="toasts" role="status" aria-live="polite">
        {items.map((t) => (
          <div key={t.id} className={`toast toast-${t.kind}`}>
            <span className="toast-lead" aria-hidden="true">
              {LEAD[t.kind]}
            </span>
            <span className="toast-text">{visibleName(t.text)}</span>
          </div>
        ))}
      </div>
    </Portal>
  );
}
