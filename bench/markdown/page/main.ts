// renderMarkdown timed in the page: the best of several rounds, so a collection pause of the
// engine does not count as the renderer's time.

import { renderMarkdown } from '@harbex/core';

declare global {
  interface Window {
    markdownBench: (source: string, rounds: number) => { ms: number; bytes: number };
  }
}

window.markdownBench = (source: string, rounds: number) => {
  let best = Infinity;
  let bytes = 0;
  for (let round = 0; round < rounds; round += 1) {
    const t0 = performance.now();
    bytes = renderMarkdown(source).length;
    best = Math.min(best, performance.now() - t0);
  }
  return { ms: best, bytes };
};
