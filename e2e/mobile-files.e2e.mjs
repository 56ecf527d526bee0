// The files pane in headless Chromium as a phone, with touches sent through the DevTools
// protocol: a long press enters selection, moving two nodes refuses a target inside a moved
// folder, deleting, a swipe uncovering a row's buttons while one from the screen edge does
// nothing, pull to refresh past and short of the threshold, and uploads on a cellular
// connection (below and at the 20 MiB guard) whose stored MD5 is checked in the service, and a
// preview over a folder of 3,000 loaded entries, under which the hidden list keeps its window.
/* global document, requestAnimationFrame -- page.evaluate callbacks run in the page */
import { createHash, randomBytes } from 'node:crypto';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute, expectCount, expectText } from './support/expect.mjs';
import { CELLULAR_CONNECTION, openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, realtimeConnected, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const tree = () => fakeTree(cloud, DEMO.email);
const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-files-${name}.png`) });
const MiB = 1024 * 1024;


const row = (page, name) => page.locator('.m-row[data-node-id]').filter({ hasText: name }).first();
const toast = (page, text) => page.getByText(text, { exact: true }).first();
/** Touches land on what is on screen: bring the row out from under the tab bar first. */
const press = async (locator, ms) => {
  await locator.scrollIntoViewIfNeeded();
  await touch.longPress(locator, ms);
};
const nodeAt = async (path) => (await tree()).find((n) => n.path === path);

const { page, touch } = await openPhone(browser, cloud);
const errors = pageErrors(page);
// Made once the page is connected, so that its realtime events (and those of the moves and the
// delete below) are applied as they come: a page that missed the first events would hold the
// later ones and reload everything some seconds on, in the middle of the pull counted below.
await realtimeConnected(cloud);
for (const path of ['/移动源A/内层/说明.txt', '/移动源B.txt', '/删除我.txt', '/滑动行.txt', '/边缘行.txt']) {
  await control('POST', '/files', { email: DEMO.email, path, content: path });
}
const listings = [];
page.on('request', (r) => {
  const url = new URL(r.url());
  if (r.method() === 'GET' && url.pathname === '/harbex/api/v1/nodes/0/children') listings.push(url.search);
});

await step('the 个人空间 tab lists the personal root', async () => {
  await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await row(page, '移动源A').waitFor({ timeout: 15000 });
  await row(page, '移动源B.txt').waitFor();
  await shot(page, 'list');
});

await step('a long press enters selection; a tap checks a second row', async () => {
  await press(row(page, '移动源A'));
  await page.locator('.m-row.checked').filter({ hasText: '移动源A' }).waitFor();
  await page.getByRole('button', { name: '全选', exact: true }).waitFor();
  await press(row(page, '移动源B.txt'), 120);
  await page.locator('.m-row.checked').filter({ hasText: '移动源B.txt' }).waitFor();
  await expectCount(page.locator('.m-row.checked'), 2);
  const bar = page.getByRole('toolbar', { name: '已选操作' });
  await expectText(bar, '移动删除');
  await shot(page, 'selection');
});

await step('the move picker refuses 选这里 inside a moved folder, then moves both into 文档', async () => {
  await page.getByRole('toolbar', { name: '已选操作' }).getByRole('button', { name: '移动' }).click();
  const picker = page.getByRole('dialog', { name: '移动到' });
  await picker.getByRole('button', { name: '移动源A', exact: true }).click();
  await picker.getByRole('button', { name: '内层', exact: true }).waitFor();
  await picker.getByText('不能移进自己或自己的子目录').waitFor();
  await eventually(async () => assert.equal(await picker.getByRole('button', { name: '选这里' }).isDisabled(), true));
  await picker.getByRole('button', { name: '内层', exact: true }).click();
  await picker.getByText('没有子文件夹').waitFor();
  await eventually(async () => assert.equal(await picker.getByRole('button', { name: '选这里' }).isDisabled(), true));
  await shot(page, 'picker-refused');
  await picker.getByRole('navigation', { name: '路径' }).getByRole('button', { name: '我的文件' }).click();
  await picker.getByRole('button', { name: '文档', exact: true }).click();
  await picker.getByRole('navigation', { name: '路径' }).getByText('文档').waitFor();
  await picker.getByRole('button', { name: '选这里' }).click();
  await toast(page, '已移动 2 项').waitFor();
  await row(page, '移动源A').waitFor({ state: 'detached' });
  assert.ok(await nodeAt('/文档/移动源A/内层/说明.txt'), 'the folder did not arrive in 文档');
  assert.ok(await nodeAt('/文档/移动源B.txt'), 'the file did not arrive in 文档');
  assert.equal(await nodeAt('/移动源B.txt'), undefined);
});

await step('删除 after a long press moves the node to the recycle bin', async () => {
  await press(row(page, '删除我.txt'));
  await page.getByRole('toolbar', { name: '已选操作' }).getByRole('button', { name: '删除' }).click();
  await page.getByText('这一项及其子内容会一并移入回收站。').waitFor();
  await page.getByRole('button', { name: '移入回收站', exact: true }).click();
  await toast(page, '已移入回收站').waitFor();
  await row(page, '删除我.txt').waitFor({ state: 'detached' });
  assert.equal((await nodeAt('/删除我.txt'))?.trashed, true);
});

await step('the header’s 已选 count follows checked rows that another client deleted, and the selection ends with the last', async () => {
  for (const path of ['/别处删A.txt', '/别处删B.txt']) await control('POST', '/files', { email: DEMO.email, path, content: path });
  await row(page, '别处删B.txt').waitFor();
  await press(row(page, '别处删A.txt'));
  await page.locator('.m-row.checked').filter({ hasText: '别处删A.txt' }).waitFor();
  await press(row(page, '别处删B.txt'), 120);
  const count = page.locator('.m-head-count');
  await expectText(count, '已选 2 项');
  const elsewhere = serviceAs(cloud);
  await elsewhere('DELETE', `/nodes/${(await nodeAt('/别处删A.txt')).id}`);
  await expectText(count, '已选 1 项');
  await elsewhere('DELETE', `/nodes/${(await nodeAt('/别处删B.txt')).id}`);
  await row(page, '别处删B.txt').waitFor({ state: 'detached' });
  await expectCount(count, 0);
  await expectCount(page.getByRole('toolbar', { name: '已选操作' }), 0);
});

/** A finger put down and lifted on the spot. */
const tapAt = async (locator) => {
  const box = await locator.boundingBox();
  const at = [box.x + box.width / 2, box.y + box.height / 2];
  await touch.drag(at, at, { steps: 1 });
};

await step('a swipe uncovers the row buttons; one from the screen edge does nothing', async () => {
  const swiped = row(page, '滑动行.txt');
  await touch.swipeLeft(swiped);
  await swiped.locator('.m-swipe-btn').filter({ hasText: '分享' }).waitFor();
  await swiped.locator('.m-swipe-btn').filter({ hasText: '更多' }).waitFor();
  await expectAttribute(swiped, 'class', /\bopen\b/);
  await shot(page, 'swipe-open');
  await tapAt(swiped.locator('.m-row-main'));
  await page.waitForFunction(() => !document.querySelector('.m-row.open'));

  // The first 24 px belong to the system back gesture: a finger held there and then moved starts
  // no long press, and a swipe from there opens nothing.
  const edge = row(page, '边缘行.txt');
  const box = await edge.boundingBox();
  const y = box.y + box.height / 2;
  await touch.drag([box.x + 12, y], [box.x + 172, y], { holdMs: 700 });
  await touch.swipeFromEdge(edge, 12, 160);
  assert.equal(await page.locator('.m-row.open').count(), 0, 'an edge swipe opened a row');
  assert.equal(await page.locator('.m-row-check').count(), 0, 'an edge swipe entered selection');
});

await step('a short pull sends no request; one past the threshold reloads and spins', async () => {
  await page.locator('.m-files-scroll').evaluate((el) => (el.scrollTop = 0));
  const before = listings.length;
  await touch.pull(row(page, '滑动行.txt'), 60);
  await page.waitForFunction(() => document.querySelector('.m-pull')?.getBoundingClientRect().height === 0);
  assert.equal(listings.length, before, 'a short pull reloaded');
  await touch.pull(row(page, '滑动行.txt'), 220, { release: false });
  await page.locator('.m-pull.spinning').waitFor();
  await shot(page, 'pull');
  await touch.send('touchEnd', []);
  await page.locator('.m-pull[data-refreshing]').waitFor();
  await page.locator('.m-pull[data-refreshing]').waitFor({ state: 'detached', timeout: 5000 });
  assert.equal(listings.length, before + 1, `the pull asked ${listings.length - before} times`);
});

await page.context().close();

await step('a preview over a folder of 3,000 loaded entries leaves the hidden list its window', async () => {
  const FOLDER = '三千项';
  const TOTAL = 3000;
  const names = Array.from({ length: TOTAL }, (_, i) => `记录-${String(i).padStart(4, '0')}.txt`);
  for (let i = 0; i < names.length; i += 16) {
    await Promise.all(names.slice(i, i + 16).map((n) => control('POST', '/files', { email: DEMO.email, path: `/${FOLDER}/${n}`, content: n })));
  }
  const folderId = (await nodeAt(`/${FOLDER}`)).id;
  const phone = await openPhone(browser, cloud);
  const p = phone.page;
  const pErrors = pageErrors(p);
  let lastPage = false;
  p.on('response', async (r) => {
    if (!new URL(r.url()).pathname.endsWith(`/nodes/${folderId}/children`)) return;
    if ((await r.json().catch(() => null))?.data?.has_more === false) lastPage = true;
  });
  await p.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await row(p, FOLDER).click();
  const drawn = p.locator('.m-files .m-row[data-node-id]');
  await drawn.first().waitFor({ timeout: 15000 });
  // Every page loaded: the pane asks for the next one as the end comes near.
  const list = p.locator('.m-files-scroll');
  await eventually(async () => {
    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    assert.ok(lastPage, 'the last page has not arrived');
  }, { timeout: 60_000 });
  await list.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
  // The row in the middle of the screen once the window has moved there.
  const id = await eventually(async () => {
    const found = await p.evaluate(() => document.elementFromPoint(195, 420)?.closest('[data-node-id]')?.getAttribute('data-node-id'));
    assert.ok(found, 'no row under the middle of the screen');
    return found;
  });
  const middle = p.locator(`.m-files .m-row[data-node-id="${id}"]`);
  const name = await middle.locator('.m-row-name').textContent();
  const at = (await middle.boundingBox()).y;
  const drawnRows = () => drawn.count();
  const windowed = await drawnRows();
  assert.ok(windowed < 200, `the shown list draws ${windowed} rows`);

  const tapped = await p.evaluate(() => performance.now());
  await middle.locator('.m-row-main').click();
  await p.locator('.m-preview pre.m-pv-text').filter({ hasText: name }).waitFor();
  const opened = (await p.evaluate(() => performance.now())) - tapped;
  // The hidden pane hears of its new size in the frames after the preview came up.
  await p.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const elements = await p.evaluate(() => document.querySelectorAll('*').length);
  console.log(`preview over ${TOTAL} loaded entries: ${elements} elements, opened in ${Math.round(opened)} ms`);
  assert.ok(elements < 2000, `${elements} elements are mounted under the preview`);
  assert.ok((await drawnRows()) <= windowed, 'the hidden list drew more rows than it showed');
  await shot(p, 'preview-over-3000');

  // The system back: the list is where it was, still windowed.
  await p.goBack();
  await p.locator('.m-preview').waitFor({ state: 'detached' });
  await middle.waitFor();
  await eventually(async () => assert.equal((await middle.boundingBox()).y, at));
  assert.ok((await drawnRows()) < 200);
  assert.deepEqual(pErrors, []);
  await phone.context.close();
});

await step('on a cellular connection 19 MiB goes straight to 确认上传; 20 MiB shows the warning first', async () => {
  const phone = await openPhone(browser, cloud, { init: [CELLULAR_CONNECTION] });
  const p = phone.page;
  const pErrors = pageErrors(p);
  await p.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await row(p, '滑动行.txt').waitFor({ timeout: 15000 });
  const pick = async (name, bytes) => {
    await p.getByRole('button', { name: '新建或上传' }).click();
    const chooser = p.waitForEvent('filechooser');
    await p.getByRole('button', { name: '上传文件', exact: true }).click();
    await (await chooser).setFiles([{ name, mimeType: 'application/octet-stream', buffer: bytes }]);
  };

  await pick('十九兆.bin', randomBytes(19 * MiB));
  const confirm = p.getByRole('dialog', { name: '确认上传' });
  await confirm.waitFor();
  assert.equal(await p.getByRole('alertdialog', { name: '移动网络提醒' }).count(), 0);
  await shot(p, 'confirm');
  await confirm.getByRole('button', { name: '取消' }).click();

  const twenty = randomBytes(20 * MiB);
  await pick('二十兆.bin', twenty);
  const warning = p.getByRole('alertdialog', { name: '移动网络提醒' });
  await warning.getByText(/^当前是移动网络，这次大约 /).waitFor();
  assert.equal(await confirm.count(), 0);
  await shot(p, 'cellular');
  await warning.getByRole('button', { name: '继续', exact: true }).click();
  await confirm.getByText('到「我的文件」，共 1 项，').waitFor();
  await confirm.getByRole('button', { name: '开始上传' }).click();
  await p.getByText('二十兆.bin').first().waitFor();
  await shot(p, 'transfers');
  const md5 = createHash('md5').update(twenty).digest('hex');
  let stored;
  for (let i = 0; i < 120 && !stored; i += 1) {
    stored = (await tree()).find((n) => n.path === '/二十兆.bin' && n.md5 === md5);
    if (!stored) await p.waitForTimeout(250);
  }
  assert.ok(stored, 'the stored file does not match the upload');
  assert.equal(stored.size, 20 * MiB);
  assert.deepEqual(pErrors, []);
  await phone.context.close();
});

assert.deepEqual(errors, []);
await browser.close();
await cloud.close();
finish();
