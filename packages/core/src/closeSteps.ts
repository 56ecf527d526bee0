// Work the page finishes before the desktop shell's process ends: an open editor's save, so that
// quitting does not lose what was typed. While any step is held the document element carries
// CLOSE_STEPS_ATTR. The shell's quit looks for the mark; when it is there, it tells the page
// (SHELL_EVENT.BEFORE_QUIT) and ends the process once the mark is gone, or after a short while.

import { SHELL_EVENT } from './shell';

export const CLOSE_STEPS_ATTR = 'data-harbex-close-steps';

type Step = () => Promise<unknown>;

const steps = new Set<Step>();
let listening = false;

function mark(): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  if (steps.size > 0) root.setAttribute(CLOSE_STEPS_ATTR, String(steps.size));
  else root.removeAttribute(CLOSE_STEPS_ATTR);
}

function beforeQuit(): void {
  void Promise.allSettled([...steps].map((step) => step())).then(() => {
    if (typeof document !== 'undefined') document.documentElement.removeAttribute(CLOSE_STEPS_ATTR);
  });
}

/** Holds `step` to be run before the shell quits, until the answered release is called. */
export function holdCloseStep(step: Step): () => void {
  if (!listening && typeof window !== 'undefined') {
    listening = true;
    window.addEventListener(SHELL_EVENT.BEFORE_QUIT, beforeQuit);
  }
  steps.add(step);
  mark();
  return () => {
    if (steps.delete(step)) mark();
  };
}
