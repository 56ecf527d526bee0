// The menu pattern of the pop-up menus: the focus moves to the first entry when the menu opens,
// the arrows (and Home, End) move between entries, and Tab or Escape close the menu with the
// focus back on its button. A chosen entry runs with the focus already back on the button, so
// that a dialog it opens returns the focus there when it closes.
import { useLayoutEffect, type KeyboardEvent, type RefObject } from 'react';
import { closeThen } from './closeThen';

const ITEMS = '[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled])';

function entries(menu: HTMLElement | null): HTMLElement[] {
  return menu ? [...menu.querySelectorAll<HTMLElement>(ITEMS)] : [];
}

export interface MenuKeys {
  onKeyDown: (e: KeyboardEvent) => void;
  /** The click handler of an entry. */
  pick: (run: () => void) => () => void;
  /** Closes the menu; the focus goes back to the button when it was inside the menu. */
  dismiss: () => void;
}

export function useMenuKeys(open: boolean, menu: RefObject<HTMLElement | null>, button: () => HTMLElement | null | undefined, close: () => void): MenuKeys {
  useLayoutEffect(() => {
    if (open) entries(menu.current)[0]?.focus({ preventScroll: true });
  }, [open, menu]);

  const toButton = () => button()?.focus({ preventScroll: true });
  const dismiss = () => {
    const inside = !!menu.current?.contains(document.activeElement);
    close();
    if (inside) toButton();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Tab' || e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      dismiss();
      return;
    }
    const all = entries(menu.current);
    if (all.length === 0) return;
    const at = all.indexOf(document.activeElement as HTMLElement);
    const next =
      e.key === 'ArrowDown' ? (at + 1) % all.length : e.key === 'ArrowUp' ? (at - 1 + all.length) % all.length : e.key === 'Home' ? 0 : e.key === 'End' ? all.length - 1 : -1;
    if (next < 0) return;
    e.preventDefault();
    all[next].focus();
  };
  const pick = (run: () => void) => () => {
    toButton();
    closeThen(close, run);
  };
  return { onKeyDown, pick, dismiss };
}
