// A long press opens a menu while the finger is still down; its release would land on the fresh
// mask and close the menu at once. So while a menu is open, the first release events that follow
// its opening without a new press are swallowed before anything else sees them.

import { useLayoutEffect } from 'react';

const SWALLOWED = ['pointerup', 'touchend', 'click'] as const;

export function installTapGuard(target: Window = window): () => void {
  const pending = new Set<string>(SWALLOWED);
  const swallow = (event: Event) => {
    // A click from the keyboard (detail 0) is no finger lifting: it goes through.
    if (event.type === 'click' && (event as MouseEvent).detail === 0) return;
    if (!pending.delete(event.type)) return;
    event.preventDefault();
    event.stopPropagation();
    if (pending.size === 0) stop();
  };
  const stop = () => {
    pending.clear();
    for (const type of SWALLOWED) target.removeEventListener(type, swallow, true);
    target.removeEventListener('pointerdown', stop, true);
  };
  for (const type of SWALLOWED) target.addEventListener(type, swallow, true);
  target.addEventListener('pointerdown', stop, true);
  return stop;
}

/** Guards from the moment `active` turns on until the next press; armed in the same commit, so
 *  no release slips through between the menu showing and the guard. */
export function useTapGuard(active: boolean): void {
  useLayoutEffect(() => (active ? installTapGuard() : undefined), [active]);
}
