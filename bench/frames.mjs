// Figures of the scrolling benchmarks: percentiles of frame times and their printing.
/* global document, performance, requestAnimationFrame, PerformanceObserver -- scrollToEnd runs in the page */

/** The p-th percentile (nearest rank) of the values; 0 for none. */
export function pct(xs, p) {
  if (xs.length === 0) return 0;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
}

export const ms = (x) => `${x.toFixed(1)} ms`;

/**
 * Runs in the page (`page.evaluate(scrollToEnd, options)`): scrolls the list's scroller to its
 * end, 120 px a frame, until every entry was drawn once and the end stayed put for 30 frames
 * (or nothing came for 300 frames, or `limitMs` passed); answers the frame times, the long tasks
 * and how many entries were drawn. `from` names the list (the scroller is it or its nearest
 * scrolling ancestor); `rows` its entries. A windowed list (`windowed`) unmounts rows, so their
 * ids are gathered every frame; a list that keeps its rows is counted only at the end, since
 * counting thousands of rows every frame would weigh on the frames measured.
 */
export function scrollToEnd({ from, rows, total, windowed = false, limitMs = 120_000 }) {
  return new Promise((done) => {
    let box = document.querySelector(from);
    while (box && box.scrollHeight <= box.clientHeight) box = box.parentElement;
    if (!box) {
      done({ error: 'no scroll container' });
      return;
    }
    const frames = [];
    const long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) long.push(e.duration);
    }).observe({ type: 'longtask', buffered: false });
    const ids = new Set();
    let last = 0;
    let still = 0;
    let seen = 0;
    const started = performance.now();
    const step = (t) => {
      if (last) frames.push(t - last);
      last = t;
      const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 2;
      let drawn = seen;
      if (windowed) {
        for (const r of document.querySelectorAll(rows)) ids.add(r.getAttribute('data-node-id'));
        drawn = ids.size;
      } else if (atEnd) drawn = box.querySelectorAll(rows).length;
      if (atEnd && drawn === seen) still += 1;
      else still = 0;
      seen = drawn;
      if ((still > 30 && drawn >= total) || still > 300 || t - started > limitMs) {
        done({ frames, long, rows: drawn, ms: t - started });
        return;
      }
      box.scrollTop += 120;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}
