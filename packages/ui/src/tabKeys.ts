// The keyboard pattern of a tab list: the tabs are one stop of the Tab key (the selected tab holds
// it), and the arrows, Home and End move between them, each tab taking the focus and being chosen
// as it is reached.
import type { KeyboardEvent } from 'react';

const TABS = '[role="tab"]:not([disabled])';

/** The `tabIndex` of a tab: only the selected one is reached by Tab. */
export const tabStop = (selected: boolean): 0 | -1 => (selected ? 0 : -1);

/** The tab list's key handler: moves to the next, previous, first or last tab and chooses it. */
export function onTabListKeyDown(e: KeyboardEvent<HTMLElement>): void {
  const tabs = [...e.currentTarget.querySelectorAll<HTMLElement>(TABS)];
  if (tabs.length === 0) return;
  const at = tabs.indexOf(document.activeElement as HTMLElement);
  const next =
    e.key === 'ArrowRight'
      ? (at + 1) % tabs.length
      : e.key === 'ArrowLeft'
        ? (at - 1 + tabs.length) % tabs.length
        : e.key === 'Home'
          ? 0
          : e.key === 'End'
            ? tabs.length - 1
            : -1;
  if (next < 0) return;
  e.preventDefault();
  tabs[next].focus();
  tabs[next].click();
}
