// Closing rules shared by menus and pop-overs: a press outside the given elements, Escape and,
// for panels anchored to something that can move, any scroll or resize.
import { useEffect, type RefObject } from 'react';
import { useLatest } from './hooks';

export interface DismissOptions {
  /** Close on any scroll outside the panel and on window resize. */
  onScrollOrResize?: boolean;
}

export function useDismiss(
  open: boolean,
  inside: readonly RefObject<HTMLElement | null>[],
  onClose: () => void,
  options: DismissOptions = {},
): void {
  const close = useLatest(onClose);
  const refs = useLatest(inside);
  const { onScrollOrResize = false } = options;
  useEffect(() => {
    if (!open) return undefined;
    const within = (t: EventTarget | null) =>
      t instanceof Node && refs.current.some((r) => r.current?.contains(t));
    const press = (e: MouseEvent) => {
      if (!within(e.target)) close.current();
    };
    // Taken before the dialog around the menu sees it: Escape closes the menu, not the dialog.
    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      close.current();
    };
    const scroll = (e: Event) => {
      if (!within(e.target)) close.current();
    };
    const resize = () => close.current();
    document.addEventListener('mousedown', press, true);
    document.addEventListener('keydown', key, true);
    if (onScrollOrResize) {
      window.addEventListener('scroll', scroll, true);
      window.addEventListener('resize', resize);
    }
    return () => {
      document.removeEventListener('mousedown', press, true);
      document.removeEventListener('keydown', key, true);
      window.removeEventListener('scroll', scroll, true);
      window.removeEventListener('resize', resize);
    };
  }, [open, onScrollOrResize, close, refs]);
}
