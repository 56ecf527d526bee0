// Menus close before the chosen entry runs, so that whatever the entry opens (a dialog, another
// menu, a focus change) meets a closed menu.
import { flushSync } from 'react-dom';

export function closeThen(close: () => void, run: () => void): void {
  flushSync(close);
  run();
}
