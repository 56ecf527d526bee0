// The one modal layer of both interfaces: every dialog, drawer and sheet takes the focus when it
// opens, keeps Tab inside, closes on Escape (unless a menu inside it took the key first) and gives
// the focus back to what opened it. Open layers are kept in order, so that a step back (the
// phone's system back) closes the topmost one before anything else. Only a press and a release
// both on the mask close it.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { useLatest } from './hooks';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert]'));
}

interface OpenLayer {
  /** What a step back runs; absent while the layer cannot be closed. */
  back: () => (() => void) | undefined;
}

/** Open layers, oldest first. */
const openLayers: OpenLayer[] = [];

/** What each closed layer gave the focus back to: a layer opened from inside one that closed
 *  since gives it back there. */
const handedBack = new WeakMap<Element, HTMLElement>();

/** The element that last held the focus: a control disabled while it works drops the focus to
 *  the body, and the dialog it opens still gives the focus back to it. */
let lastFocused: HTMLElement | null = null;
if (typeof document !== 'undefined') {
  document.addEventListener(
    'focusin',
    (e) => {
      if (e.target instanceof HTMLElement && e.target !== document.body) lastFocused = e.target;
    },
    true,
  );
}

function currentOpener(): HTMLElement | null {
  const at = document.activeElement;
  return at instanceof HTMLElement && at !== document.body ? at : lastFocused;
}

/** The opener, or when it went with a layer that closed, what that layer gave the focus to. */
function reachableOpener(opener: HTMLElement | null): HTMLElement | null {
  let at = opener;
  for (let i = 0; at && !at.isConnected && i < 8; i += 1) {
    const gone = at.closest('[aria-modal="true"]');
    at = gone ? (handedBack.get(gone) ?? null) : null;
  }
  return at?.isConnected ? at : null;
}

/**
 * The step back of the phone's frame: closes the topmost open layer. Answers whether a layer was
 * open; a layer that cannot be closed holds the step, so nothing behind it moves.
 */
export function backTopLayer(): boolean {
  const top = openLayers[openLayers.length - 1];
  if (!top) return false;
  top.back()?.();
  return true;
}

/** Focus back on the opener; one drawn only while its row holds the focus (row actions) gets the
 *  row's focus first. */
function giveBack(opener: HTMLElement): void {
  opener.focus({ preventScroll: true });
  if (document.activeElement === opener) return;
  opener.parentElement?.closest<HTMLElement>('[tabindex]')?.focus({ preventScroll: true });
  opener.focus({ preventScroll: true });
}

export interface DialogKeysOptions {
  /** What a step back does instead of `close` (a form set aside rather than dropped). */
  onBack?: () => void;
}

/**
 * Keyboard handling of one open dialog; `close` is absent for a dialog that cannot be closed.
 * The returned handler goes on the dialog element, which needs tabIndex -1.
 */
export function useDialogKeys(dialog: RefObject<HTMLElement | null>, close?: () => void, options: DialogKeysOptions = {}): (e: KeyboardEvent) => void {
  const latestClose = useLatest(close);
  const latestBack = useLatest(options.onBack);
  // Taken at the first render, before a field of the dialog focuses itself (autoFocus) on commit.
  const [opener] = useState(currentOpener);
  useEffect(() => {
    const layer: OpenLayer = { back: () => latestBack.current ?? latestClose.current };
    openLayers.push(layer);
    const el = dialog.current;
    // An opener that went as the layer came (a pane that closed as it opened the layer) handed
    // the focus on to a place of its own first: the layer gives it back there.
    const before = document.activeElement;
    const handedOn = before instanceof HTMLElement && before !== document.body && !el?.contains(before) ? before : null;
    // A field that focused itself (autoFocus) keeps the focus.
    if (el && !el.contains(document.activeElement)) el.focus({ preventScroll: true });
    // Keys that reach the page while the focus is outside the top layer (a press on the mask
    // dropped it on the body): Tab comes back in, Escape still closes.
    const stray = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || openLayers[openLayers.length - 1] !== layer || !el) return;
      if (el.contains(document.activeElement)) return;
      if (e.key === 'Tab') {
        e.preventDefault();
        el.focus({ preventScroll: true });
      } else if (e.key === 'Escape' && latestClose.current) {
        e.preventDefault();
        latestClose.current();
      }
    };
    document.addEventListener('keydown', stray);
    return () => {
      document.removeEventListener('keydown', stray);
      openLayers.splice(openLayers.indexOf(layer), 1);
      // Only when the focus was in this layer (or lost with it): a layer closing under another
      // that took the focus since leaves it there.
      const at = document.activeElement;
      const lost = !at || at === document.body || !at.isConnected || !!el?.contains(at);
      const back = reachableOpener(opener) ?? (handedOn?.isConnected ? handedOn : null);
      if (el && back) handedBack.set(el, back);
      if (lost && back) giveBack(back);
    };
  }, [dialog, opener, latestBack, latestClose]);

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
