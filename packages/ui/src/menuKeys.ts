// The keyboard pattern of every pop-up list (menus, the tag pop-over, the choice list): the focus
// moves to the first entry (or the chosen one) when the list opens, the arrows (and Home, End)
// move between entries, and Tab or Escape close the list with the focus back on its button. A
// chosen entry runs with the focus already back on the button, so that a dialog it opens
// returns the focus there when it closes.
import { useLayoutEffect, type KeyboardEvent, type RefObject } from 'react';
import { closeThen } from './closeThen';

const ITEMS = '[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled])';

function entries(menu: HTMLElement | null, items: string): HTMLElement[] {
  return menu ? [...menu.querySelectorAll<HTMLElement>(items)] : [];
}

export interface MenuKeysOptions {
  /** The entries the arrows move between (default: the enabled menu items). */
  items?: string;
  /** The entry that takes the focus on opening, when there is one (default: the first). */
  initial?: string;
}

export interface MenuKeys {
  onKeyDown: (e: KeyboardEvent) => void;
  /** The click handler of an entry. */
  pick: (run: () => void) => () => void;
  /** Closes the menu; the focus goes back to the button when it was inside the menu. */
  dismiss: () => void;
}

export function useMenuKeys(
  open: boolean,
  menu: RefObject<HTMLElement | null>,
  button: () => HTMLElement | null | undefined,
  close: () => void,
  { items = ITEMS, initial }: MenuKeysOptions = {},
): MenuKeys {
  useLayoutEffect(() => {
    if (!open) return;
    const start = (initial ? menu.current?.querySelector<HTMLElement>(initial) : null) ?? entries(menu.current, items)[0];
    start?.focus({ preventScroll: true });
  }, [open, menu, items, initial]);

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
    const all = entries(menu.current, items);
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
