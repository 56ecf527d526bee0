// Escape pressed inside the editor's frames: key presses in a frame never reach the page around
// it, so the frames this page may reach are listened to. A key the editor itself took (a menu of
// its own closing) is left to it.

import { watchFrames } from './brand';

const FRAME_DEPTH = 4;
const LATE_SCANS = [300, 1000, 3000];

/** Calls `onEscape` for an Escape the editor left alone, in `root`'s document or its frames. */
export function watchEscape(root: Element, onEscape: () => void): () => void {
  let stopped = false;
  const heard = new WeakSet<Document>();
  const listen = (doc: Document) => {
    if (heard.has(doc)) return;
    heard.add(doc);
    doc.addEventListener('keydown', (event) => {
      if (!stopped && event.key === 'Escape' && !event.defaultPrevented) onEscape();
    });
  };
  const stopFrames = watchFrames(root, { depth: FRAME_DEPTH, delays: LATE_SCANS }, listen);
  return () => {
    stopped = true;
    stopFrames();
  };
}
