// What every dialog does with the keyboard and the mask: focus moves in when it opens, Tab
// cycles inside it, Escape closes it (unless a menu inside it took the key first), focus goes
// back to what opened it, and only a press and a release both on the mask close it.
import { useEffect, useRef, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { useLatest } from './hooks';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert]'));
}

/**
 * Keyboard handling of one open dialog; `close` is absent for a dialog that cannot be closed.
 * The returned handler goes on the dialog element, which needs tabIndex -1.
 */
export function useDialogKeys(dialog: RefObject<HTMLElement | null>, close?: () => void): (e: KeyboardEvent) => void {
  const latestClose = useLatest(close);
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const el = dialog.current;
    // A field that focused itself (autoFocus) keeps the focus.
    if (el && !el.contains(document.activeElement)) el.focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, [dialog]);

  return (e: KeyboardEvent) => {
    const el = dialog.current;
    if (!el) return;
    if (e.key === 'Escape') {
      // Never to the page behind (a pane or another dialog that closes on Escape too).
      e.stopPropagation();
      if (!e.defaultPrevented && latestClose.current) {
        e.preventDefault();
        latestClose.current();
      }
      return;
    }
    if (e.key !== 'Tab') return;
    e.stopPropagation();
    const all = focusables(el);
    if (all.length === 0) {
      e.preventDefault();
      el.focus();
      return;
    }
    const first = all[0];
    const last = all[all.length - 1];
    const at = document.activeElement;
    if (e.shiftKey && (at === first || at === el)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (at === last || at === el)) {
      e.preventDefault();
      first.focus();
    }
  };
}

/** Mask handlers: a drag that starts inside the dialog and ends on the mask is not a click on it. */
export function useMaskClose(close: (() => void) | undefined): { onMouseDown: (e: MouseEvent) => void; onClick: (e: MouseEvent) => void } {
  const pressed = useRef(false);
  return {
    onMouseDown: (e) => {
      pressed.current = e.target === e.currentTarget;
    },
    onClick: (e) => {
      const onMask = pressed.current && e.target === e.currentTarget;
      pressed.current = false;
      if (onMask) close?.();
    },
  };
}
