// A folder of 2,000 entries in the wide-screen web client, in headless Chromium against the fake
// cloud service: opened by a double click from its parent, then scrolled to its end. Prints the
// time from the double click to the first painted rows, the long tasks while it opens, and the
// frame times while scrolling (the list asks for the following pages as its end comes into view).
// Targets: first rows within 300 ms, no long task over 100 ms while opening, scroll p95 <= 16.7 ms.
//   node bench/filelist.mjs [--web DIR] [--runs N] [--entries N]
/* global console, document, performance, requestAnimationFrame, PerformanceObserver, MutationObserver, window, setTimeout -- page callbacks run in the page */
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { ms, pct, scrollToEnd } from './frames.mjs';

const { values } = parseArgs({
  options: { web: { type: 'string' }, runs: { type: 'string', default: '3' }, entries: { type: 'string', default: '2000' } },
});
const web = values.web ? resolve(values.web) : webDist;
const RUNS = Number(values.runs);
const ENTRIES = Number(values.entries);
const FOLDER = '大文件夹';
const EXTS = ['docx', 'xlsx', 'pptx', 'pdf', 'png', 'mp4', 'zip', 'txt', 'md', 'ts', 'csv', 'abcd'];

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);

// A few folders and files of every kind, created eight at a time.
const names = Array.from({ length: ENTRIES }, (_, i) =>
  i < 40 ? `子目录-${String(i).padStart(4, '0')}/说明.txt` : `记录-${String(i).padStart(4, '0')}.${EXTS[i % EXTS.length]}`,
);
for (let i = 0; i < names.length; i += 8) {
  await Promise.all(names.slice(i, i + 8).map((n) => control('POST', '/files', { email: DEMO.email, path: `/${FOLDER}/${n}`, content: n })));
}

const browser = await launchChromium();

async function signIn(page) {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.locator('[data-node-id]').filter({ hasText: FOLDER }).first().waitFor();
}

/** Watches, in the page, for the double click that opens the folder and the first rows drawn after it. */
function watchOpening() {
  const probe = { pressAt: 0, rowsAt: 0, paintedAt: 0, rowsShown: 0, long: [] };
  window.__probe = probe;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) probe.long.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: false });
  // The list opens on the second release of the double click.
  let ups = 0;
  document.addEventListener(
    'mouseup',
    (e) => {
      ups += 1;
      if (ups === 2) probe.pressAt = e.timeStamp;
    },
    true,
  );
  const seen = new MutationObserver(() => {
    if (probe.rowsAt || !probe.pressAt) return;
    const rows = document.querySelectorAll('[data-node-id]');
    if (![...rows].some((r) => /子目录-|记录-/.test(r.textContent ?? ''))) return;
    probe.rowsAt = performance.now();
    probe.rowsShown = rows.length;
    seen.disconnect();
    // The frame that shows the rows is painted after this callback's next animation frame.
    requestAnimationFrame(() => setTimeout(() => (probe.paintedAt = performance.now()), 0));
  });
  seen.observe(document.body, { childList: true, subtree: true });
}

const results = [];
for (let run = 1; run <= RUNS; run += 1) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await signIn(page);
  await page.evaluate(watchOpening);
  await page.locator('[data-node-id]').filter({ hasText: FOLDER }).first().locator('td.c-time, .card-meta').first().dblclick();
  await page.waitForFunction(() => window.__probe.paintedAt > 0, null, { timeout: 30_000 });
  // The opening is over once the first page is drawn and two frames passed without work.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300)))));
  const opening = await page.evaluate(() => {
    const p = window.__probe;
    return {
      firstRows: p.paintedAt - p.pressAt,
      domRows: p.rowsAt - p.pressAt,
      rowsShown: p.rowsShown,
      long: p.long.filter((l) => l.start + l.duration >= p.pressAt).map((l) => l.duration),
    };
  });
  const scroll = await page.evaluate(scrollToEnd, { from: '.file-board', rows: '[data-node-id]', total: ENTRIES, windowed: true });
  results.push({ opening, scroll });
  console.log(
    `run ${run}: first rows ${ms(opening.firstRows)} (in the DOM ${ms(opening.domRows)}, ${opening.rowsShown} rows); ` +
      `long tasks while opening: ${opening.long.length ? opening.long.map((d) => d.toFixed(0)).join(', ') + ' ms' : 'none'}; ` +
      (scroll.error
        ? `scroll: ${scroll.error}`
        : `scroll: ${scroll.rows} entries drawn in ${(scroll.ms / 1000).toFixed(1)} s, frame p50 ${ms(pct(scroll.frames, 50))}, p95 ${ms(pct(scroll.frames, 95))}, ` +
          `max ${ms(Math.max(...scroll.frames))}, long tasks ${scroll.long.length}${scroll.long.length ? ` (max ${Math.max(...scroll.long).toFixed(0)} ms)` : ''}`),
  );
  await context.close();
}

const worst = (f) => Math.max(...results.map(f));
console.log(
  `worst of ${RUNS}: first rows ${ms(worst((r) => r.opening.firstRows))} (target 300 ms); ` +
    `longest task while opening ${ms(worst((r) => Math.max(0, ...r.opening.long)))} (target 100 ms); ` +
    `scroll p95 ${ms(worst((r) => pct(r.scroll.frames ?? [], 95)))} (target 16.7 ms)`,
);
await browser.close();
await cloud.close();
