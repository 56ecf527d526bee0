// The lists around the files in headless Chromium against the fake cloud service: a search over a
// drive of 2,000 text files (50 name hits and 20 full-text hits drawn), the notification centre
// opened on 500 notifications, a burst of 120 realtime notices settling on the bell's "99+", and
// 50 trash rows restored one after another. Prints the median and worst of each over the runs.
// Targets: search results drawn within 500 ms of the submit, the centre's first page within
// 300 ms of the click, the burst settled within 2,000 ms, and the batch within 50 ms per row on
// the loopback (the requests are sequential by design).
//   node bench/lists.mjs [--web DIR] [--runs N] [--files N]
/* global console, document, performance, requestAnimationFrame, window -- page callbacks run in the page */
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { addNotification } from '../testing/fake-cloud/src/routes/me.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';

const { values } = parseArgs({ options: { web: { type: 'string' }, runs: { type: 'string', default: '3' }, files: { type: 'string', default: '2000' } } });
const web = values.web ? resolve(values.web) : webDist;
const RUNS = Number(values.runs);
const FILES = Number(values.files);

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const demo = cloud.state.userByEmail(DEMO.email);

const names = Array.from({ length: FILES }, (_, i) => `资料/记录-${String(i).padStart(4, '0')}.txt`);
for (let i = 0; i < names.length; i += 16) {
  await Promise.all(names.slice(i, i + 16).map((n, j) => control('POST', '/files', { email: DEMO.email, path: `/${n}`, content: `第 ${i + j} 份记录\n${i + j < 200 ? '里面提到季度总结' : '普通内容'}\n` })));
}
for (let i = 0; i < 500; i += 1) addNotification(cloud.state, demo.id, { type: 'system', title: `通知 ${i}` }, { unmuted: true });

const browser = await launchChromium();
const painted = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now())))));

async function signIn(page) {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
}

async function once(run) {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await signIn(page);
  const out = {};

  // Search: "记录" matches every name (first page of 50), "季度总结" text in 200 files.
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  const box = page.getByRole('searchbox', { name: '搜索文件名或正文' });
  await box.fill(`记录-0${run}`);
  let t0 = await page.evaluate(() => performance.now());
  await box.press('Enter');
  await page.locator('[data-node-id] em.hl').first().waitFor();
  out.searchNames = (await painted(page)) - t0;
  await box.fill('季度总结');
  t0 = await page.evaluate(() => performance.now());
  await box.press('Enter');
  await page.locator('.sr-hit').nth(19).waitFor();
  out.searchText = (await painted(page)) - t0;
  await box.press('Escape');

  // The notification centre's first page.
  t0 = await page.evaluate(() => performance.now());
  await page.locator('.sidebar').getByRole('button', { name: /通知中心/ }).click();
  await page.locator('.nt-card').nth(19).waitFor();
  out.centre = (await painted(page)) - t0;

  // A burst of 120 notices, each a realtime event that starts a fetch.
  const readAll = page.getByRole('button', { name: '全部已读' });
  if (await readAll.isEnabled()) await readAll.click();
  await page.locator('.topbar .bell .badge').waitFor({ state: 'detached' });
  t0 = await page.evaluate(() => performance.now());
  for (let i = 0; i < 120; i += 1) addNotification(cloud.state, demo.id, { type: 'system', title: `突发 ${i}` }, { unmuted: true });
  await page.locator('.topbar .bell .badge').filter({ hasText: '99+' }).waitFor();
  // Settled: the newest fetch has drawn the service's count.
  await page.waitForFunction(() => document.querySelector('.topbar .bell')?.getAttribute('title') === '通知（120 条未读）');
  out.burst = (await painted(page)) - t0;
  await page.evaluate(() => window.fetch('/harbex/api/v1/notifications/read-all', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' }));

  // 50 rows restored one after another.
  const ids = [];
  for (let i = 0; i < 50; i += 1) {
    const made = await control('POST', '/files', { email: DEMO.email, path: `/回收-${run}/r${i}.txt`, content: String(i) });
    ids.push(made.id);
  }
  for (const id of ids) {
    const node = cloud.state.nodes.get(id);
    node.trashed_at = cloud.state.iso();
  }
  await page.locator('.sidebar').getByRole('button', { name: '回收站' }).click();
  await page.locator('[data-node-id]').filter({ hasText: 'r49.txt' }).waitFor();
  await page.locator('.trash-page').getByLabel('全选').first().check();
  t0 = await page.evaluate(() => performance.now());
  await page.getByRole('button', { name: /^恢复选中 \(\d+\)$/ }).click();
  await page.locator('.toast').filter({ hasText: /已恢复 \d+ 项/ }).waitFor({ timeout: 60000 });
  out.restore50 = (await painted(page)) - t0;
  await page.context().close();
  return out;
}

const runs = [];
for (let i = 0; i < RUNS; i += 1) runs.push(await once(i));
const stat = (key) => {
  const sorted = runs.map((r) => r[key]).sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted[sorted.length - 1] };
};
const rows = [
  ['search: 50 name hits drawn', 'searchNames', 500],
  ['search: 20 full-text hits over 2,000 files drawn', 'searchText', 500],
  ['notification centre: first page drawn', 'centre', 300],
  ['bell: 120 realtime notices settled', 'burst', 2000],
  ['trash: 50 rows restored in sequence', 'restore50', 2500],
];
for (const [label, key, target] of rows) {
  const { median, worst } = stat(key);
  console.log(`${label.padEnd(52)} median ${median.toFixed(0).padStart(6)} ms  worst ${worst.toFixed(0).padStart(6)} ms  target ${target} ms  ${worst <= target ? 'ok' : 'OVER'}`);
}
await browser.close();
await cloud.close();
