// The wide-screen web client left open for a long while, in headless Chromium against the fake
// cloud service: the service pushes two realtime events a second (`node.updated` for a file of
// the open folder and share notices, alternating) while a scripted user browses into a folder,
// previews a file and reads it for a few seconds while it keeps changing, closes it and goes
// back, over and over. Every 30 s the page's JS heap is
// measured after a forced collection, with the page's counts of documents, DOM nodes and
// listeners; after the warm-up and at the end a heap snapshot is taken, and the kinds of objects
// that grew between the two are listed.
//   node bench/soak-page.mjs [--minutes 20] [--warmup 5] [--web DIR] [--snapshots DIR]
// Prints "js-heap-slope-mib-per-min=N" (after the warm-up) as its last line.
/* global console, process, URL -- run by node */
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { requireBuilt, webDist } from '../e2e/support/repo.mjs';
import { previewPane } from '../e2e/support/previewPane.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { startPushing, seedSoakFolder, SOAK_FOLDER, slope, browseOnce } from './soak/flow.mjs';
import { growth, summarize } from './soak/heap.mjs';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '20' },
    warmup: { type: 'string', default: '5' },
    web: { type: 'string' },
    snapshots: { type: 'string' },
  },
});
requireBuilt({ web: true });
const minutes = Number(values.minutes);
const warmup = Number(values.warmup);
const web = values.web ? resolve(values.web) : webDist;
const snapshots = values.snapshots ? resolve(values.snapshots) : null;
if (snapshots) mkdirSync(snapshots, { recursive: true });

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const { folderId, files } = await seedSoakFolder(cloud, DEMO.email);

const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const cdp = await context.newCDPSession(page);
await cdp.send('HeapProfiler.enable');

await page.goto(`${cloud.origin}/harbex/`);
await page.getByLabel('邮箱').fill(DEMO.email);
await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
await page.getByRole('button', { name: '登录', exact: true }).click();
await page.locator('.chip.rt.on').waitFor({ timeout: 30000 });

// What the page asks for while it soaks, by route (ids folded): a request that repeats without
// need shows here.
const requests = new Map();
page.on('request', (r) => {
  const url = new URL(r.url());
  const route = `${r.method()} ${url.pathname.replace(/\/[\w-]*\d[\w-]*(?=\/|$)/g, '/:id')}`;
  requests.set(route, (requests.get(route) ?? 0) + 1);
});
const pusher = startPushing(control, DEMO.email, files, folderId);
const { row, open, pane } = previewPane(page);

async function heapMiB() {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1048576;
}

async function snapshot() {
  const chunks = [];
  const onChunk = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  return chunks.join('');
}

const started = Date.now();
const samples = []; // [minutes since start, MiB]
let nextSample = 0;
let first = null;
let loops = 0;
let failures = 0;
while ((Date.now() - started) / 60000 < minutes) {
  try {
    await browseOnce(page, { row, open, pane }, files, loops, pusher);
  } catch (error) {
    failures += 1;
    if (failures > 20) throw error;
    console.log(`soak: a browse step failed (${String(error).split('\n')[0]}); going on`);
    await page.goto(`${cloud.origin}/harbex/`);
    await row(SOAK_FOLDER).waitFor({ timeout: 30000 });
  }
  loops += 1;
  const elapsed = (Date.now() - started) / 60000;
  if (elapsed * 60 >= nextSample) {
    nextSample += 30;
    const mib = await heapMiB();
    samples.push([elapsed, mib]);
    const dom = await cdp.send('Memory.getDOMCounters');
    console.log(
      `t=${elapsed.toFixed(1)}min js-heap=${mib.toFixed(2)}MiB documents=${dom.documents} nodes=${dom.nodes} listeners=${dom.jsEventListeners} loops=${loops} events=${pusher.sent()}`,
    );
    if (!first && elapsed >= warmup) {
      const text = await snapshot();
      first = summarize(text);
      if (snapshots) writeFileSync(join(snapshots, 'after-warmup.heapsnapshot'), text);
    }
  }
}
pusher.stop();
const lastText = await snapshot();
const last = summarize(lastText);
if (snapshots) writeFileSync(join(snapshots, 'at-end.heapsnapshot'), lastText);
await browser.close();
await cloud.close();

if (first) {
  console.log('\nwhat grew between the snapshot after the warm-up and the last one (by retained kind):');
  console.log('   count   +count      +bytes  kind');
  for (const g of growth(first, last).slice(0, 25)) {
    console.log(`${String(g.count).padStart(8)} ${String(g.dCount).padStart(8)} ${String(g.dSize).padStart(11)}  ${g.key}`);
  }
}
console.log('\nrequests by route:');
for (const [route, n] of [...requests].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`${String(n).padStart(8)}  ${route}`);
const after = samples.filter(([t]) => t >= warmup);
console.log(`\nloops=${loops} events=${pusher.sent()} browse-failures=${failures}`);
console.log(`js-heap-slope-mib-per-min=${after.length >= 2 ? slope(after).toFixed(3) : 'n/a'}`);
process.exit(0);
