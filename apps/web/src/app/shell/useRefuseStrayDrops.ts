// A file dropped on the page outside any drop target must do nothing: without this the browser
// opens the file in the tab and the page, with its running uploads, is gone. The document
// refuses every drag; a drop target that accepts one (the upload dialog listens on the window,
// which the event reaches after the document) turns the effect back to copy and reads the drop.

import { useEffect } from 'react';

export function refuseStrayDrops(target: Document = document): () => void {
  const over = (e: Event) => {
    const drag = e as DragEvent;
    drag.preventDefault();
    if (drag.dataTransfer) drag.dataTransfer.dropEffect = 'none';
  };
  const drop = (e: Event) => e.preventDefault();
  target.addEventListener('dragover', over);
  target.addEventListener('drop', drop);
  return () => {
    target.removeEventListener('dragover', over);
    target.removeEventListener('drop', drop);
  };
}

export function useRefuseStrayDrops(): void {
  useEffect(() => refuseStrayDrops(), []);
}
