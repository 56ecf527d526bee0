// A folder of 5,000 entries in the mobile web client, in headless Chromium as a phone (390×844,
// touch, device scale 3) against the fake cloud service: opened with a tap, then scrolled to its
// end while the pane asks for the following pages (200 entries each) as the end comes near.
// Prints the frame times while scrolling, the long tasks, and the JavaScript heap and DOM size
// at the end (after a garbage collection); then enters selection with a long press, taps 全选
// and 取消 and prints how long each change blocked the page (its longest task, and the time
// from the tap to the next frame drawn after it). Targets: scroll p95 <= 16.7 ms (one 60 Hz
// frame; the frame clock's jitter puts single frames at 16.6 to 16.8 ms, so a missed frame shows
// as 33 ms); the elements and the heap flat however far the list was scrolled; each selection
// change under 50 ms.
//   node bench/mobile-scroll.mjs [--web DIR] [--runs N] [--entries N] [--keeps-rows]
// --keeps-rows counts the drawn rows only at the end, for a build that keeps every loaded row.
/* global console, document, window, performance, requestAnimationFrame, setTimeout, PerformanceObserver -- the timing helpers run in the page */
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { openPhone } from '../e2e/support/phone.mjs';
import { webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { ms, pct, scrollToEnd } from './frames.mjs';

const { values } = parseArgs({
  options: {
    web: { type: 'string' },
    runs: { type: 'string', default: '2' },
    entries: { type: 'string', default: '5000' },
    'keeps-rows': { type: 'boolean', default: false },
  },
});
const web = values.web ? resolve(values.web) : webDist;
const RUNS = Number(values.runs);
const ENTRIES = Number(values.entries);
const FOLDER = '五千项';
const EXTS = ['docx', 'xlsx', 'pptx', 'pdf', 'png', 'mp4', 'zip', 'txt', 'md', 'csv'];

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);

const seedStart = Date.now();
const names = Array.from({ length: ENTRIES }, (_, i) =>
  i < 30 ? `子目录-${String(i).padStart(4, '0')}/说明.txt` : `记录-${String(i).padStart(4, '0')}.${EXTS[i % EXTS.length]}`,
);
for (let i = 0; i < names.length; i += 8) {
  await Promise.all(names.slice(i, i + 8).map((n) => control('POST', '/files', { email: DEMO.email, path: `/${FOLDER}/${n}`, content: n })));
}
console.log(`seeded ${ENTRIES} entries in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

const browser = await launchChromium();

const mb = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

/**
 * Runs in the page: taps the header button named `label` and answers the longest task that
 * followed and the time until the frame after the change was drawn.
 */
function tapAndTime(label) {
  return new Promise((done) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === label);
    if (!button) {
      done({ longest: NaN, toFrame: NaN });
      return;
    }
    const tasks = [];
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push(e.duration);
    });
    observer.observe({ type: 'longtask', buffered: false });
    const start = performance.now();
    button.click();
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const toFrame = performance.now() - start;
        // Long tasks are reported after they end: one more turn lets the last one in.
        setTimeout(() => {
          observer.disconnect();
          done({ longest: Math.max(0, ...tasks), toFrame });
        }, 50);
      }),
    );
  });
}

/** Long press on the row in the middle of the screen, then 全选 and 取消; each timed. */
async function selectionChanges(page, touch) {
  const id = await page.evaluate(() => document.elementFromPoint(195, 420)?.closest('.m-row[data-node-id]')?.getAttribute('data-node-id'));
  await page.evaluate(() => {
    window.__pressTasks = [];
    window.__pressObserver = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__pressTasks.push(e.duration);
    });
    window.__pressObserver.observe({ type: 'longtask', buffered: false });
  });
  await touch.longPress(page.locator(`.m-row[data-node-id="${id}"]`));
  await page.getByRole('button', { name: '全选', exact: true }).waitFor();
  const enter = await page.evaluate(
    () =>
      new Promise((done) =>
        setTimeout(() => {
          window.__pressObserver.disconnect();
          done({ longest: Math.max(0, ...window.__pressTasks), toFrame: 0 });
        }, 50),
      ),
  );
  const all = await page.evaluate(tapAndTime, '全选');
  await page.getByRole('button', { name: '取消全选', exact: true }).waitFor();
  const cancel = await page.evaluate(tapAndTime, '取消');
  return { 进入选择: enter, 全选: all, 取消: cancel };
}

const results = [];
for (let run = 1; run <= RUNS; run += 1) {
  const { context, page, touch } = await openPhone(browser, cloud);
  await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  const folder = page.locator('.m-row[data-node-id]').filter({ hasText: FOLDER }).first();
  await folder.waitFor({ timeout: 30_000 });
  const box = await folder.boundingBox();
  const at = [box.x + box.width / 2, box.y + box.height / 2];
  await touch.drag(at, at, { steps: 1 });
  await page.locator('.m-row').filter({ hasText: '子目录-0000' }).first().waitFor({ timeout: 30_000 });
  const scroll = await page.evaluate(scrollToEnd, {
    from: '.m-files-scroll',
    rows: '.m-row[data-node-id]',
    total: ENTRIES,
    windowed: !values['keeps-rows'],
    limitMs: 180_000,
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  await cdp.send('Performance.enable');
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const select = await selectionChanges(page, touch);
  results.push({ scroll, heap: heap.usedSize, nodes: metrics.Nodes, select });
  console.log(
    `run ${run}: ` +
      (scroll.error
        ? `scroll: ${scroll.error}`
        : `${scroll.rows} rows drawn in ${(scroll.ms / 1000).toFixed(1)} s, frame p50 ${ms(pct(scroll.frames, 50))}, p95 ${ms(pct(scroll.frames, 95))}, ` +
          `max ${ms(Math.max(...scroll.frames))}, frames over 25 ms ${scroll.frames.filter((f) => f > 25).length} of ${scroll.frames.length}, long tasks ${scroll.long.length}${scroll.long.length ? ` (max ${Math.max(...scroll.long).toFixed(0)} ms)` : ''}; `) +
      `heap at the end ${mb(heap.usedSize)} (of ${mb(heap.totalSize)}), DOM nodes ${metrics.Nodes}; ` +
      Object.entries(select)
        .map(([what, t]) => `${what}: longest task ${ms(t.longest)}, to the next frame ${ms(t.toFrame)}`)
        .join('; '),
  );
  await context.close();
}

const worst = (f) => Math.max(...results.map(f));
console.log(
  `worst of ${RUNS}: scroll p95 ${ms(worst((r) => pct(r.scroll.frames ?? [], 95)))} (target 16.7 ms); ` +
    `heap at the end ${mb(worst((r) => r.heap))}; DOM nodes ${worst((r) => r.nodes)}; rows ${Math.min(...results.map((r) => r.scroll.rows ?? 0))} of ${ENTRIES}; ` +
    `selection change ${ms(worst((r) => Math.max(...Object.values(r.select).map((t) => Math.max(t.longest, t.toFrame)))))} (target 50 ms)`,
);
await browser.close();
await cloud.close();
