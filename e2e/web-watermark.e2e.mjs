// The tenant's screen watermark in headless Chromium against the fake cloud service: none on the
// login screen; once signed in one layer over the list, the preview and a dialog, below toasts,
// through which clicks and text selection reach what lies beneath; under action tips and over the
// office editor, and on a phone over the selection bar and under sheets; the dark theme's fill
// without a reload; and at a device pixel ratio of 3 a tile drawn at scale 2 and shown at half its size.
/* global document, window, getComputedStyle */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';
import { openPhone } from './support/phone.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
await control('PATCH', '/users', { email: DEMO.email, screen_watermark: { enabled: true, parts: [{ key: 'name', text: '演示用户' }, { key: 'dept', text: '' }, { key: 'time' }] } });

const { step, finish } = stepper();
const browser = await launchChromium();

async function signIn(page) {
  await signInWeb(page, cloud, { before: async () => assert.equal(await page.locator('.screen-watermark').count(), 0, 'no watermark on the login screen') });
  await page.locator('[data-node-id]').filter({ hasText: '季度数据.csv' }).waitFor();
}
const tile = (page) => page.evaluate(() => {
  const layer = document.querySelector('.screen-watermark-layer');
  const style = getComputedStyle(layer);
  const image = decodeURIComponent(style.backgroundImage);
  return { image, size: style.backgroundSize, width: Number(/<svg[^>]* width="(\d+)"/.exec(image)?.[1]), height: Number(/<svg[^>]* height="(\d+)"/.exec(image)?.[1]) };
});
// What a click at the middle of an element reaches: the element itself, never the watermark.
const hitsThrough = (locator) =>
  locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !!hit && (el === hit || el.contains(hit)) && !hit.closest('.screen-watermark');
  });

const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);
const row = page.locator('[data-node-id]').filter({ hasText: '季度数据.csv' }).first();

await step('signed in, one inert layer covers the window with the name and the time', async () => {
  await signIn(page);
  const host = page.locator('.screen-watermark');
  await expectCount(host, 1);
  assert.equal(await host.getAttribute('aria-hidden'), 'true');
  assert.equal(await host.evaluate((el) => el.hasAttribute('inert')), true);
  assert.match(await host.getAttribute('data-text'), /^演示用户 · \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
  const cover = await page.locator('.screen-watermark-layer').boundingBox();
  assert.deepEqual([cover.x, cover.y, cover.width, cover.height], [0, 0, 1440, 900]);
  const { image } = await tile(page);
  assert.ok(image.includes('fill="#3e4a5c" fill-opacity="0.20"'), image.slice(0, 300));
});

await step('clicks reach the rows beneath', async () => {
  assert.equal(await hitsThrough(row), true);
  await row.locator('input[type="checkbox"]').click();
  await eventually(async () => assert.equal(await row.locator('input[type="checkbox"]').isChecked(), true));
  await row.locator('input[type="checkbox"]').click();
});

await step('the layer lies over the preview and a dialog, whose text can be selected, below the toasts', async () => {
  await row.dblclick();
  const pane = page.getByRole('region', { name: '预览 季度数据.csv' });
  await pane.waitFor();
  assert.equal(await hitsThrough(pane.getByRole('button', { name: '关闭', exact: true })), true);
  await pane.getByRole('button', { name: '关闭', exact: true }).click();
  await page.getByRole('button', { name: '新建文件夹' }).click();
  const dialog = page.getByRole('dialog', { name: '新建文件夹' });
  await dialog.waitFor();
  assert.equal(await hitsThrough(dialog.getByRole('button', { name: '取消' })), true);
  const title = await dialog.locator('.modal-title').boundingBox();
  await page.mouse.move(title.x + 1, title.y + title.height / 2);
  await page.mouse.down();
  await page.mouse.move(title.x + title.width - 1, title.y + title.height / 2, { steps: 6 });
  await page.mouse.up();
  assert.match(await page.evaluate(() => String(window.getSelection())), /^新建文件/, 'a drag selects the text under the watermark');
  // An empty name keeps the dialog open and raises a toast over it.
  await dialog.getByRole('textbox').fill('');
  await dialog.getByRole('button', { name: '创建' }).click();
  await page.locator('.toasts').waitFor();
  const order = await page.evaluate(() => {
    const z = (selector) => Number(getComputedStyle(document.querySelector(selector)).zIndex);
    return { mask: z('.modal-mask'), watermark: z('.screen-watermark'), toasts: z('.toasts') };
  });
  assert.ok(order.mask < order.watermark && order.watermark < order.toasts, JSON.stringify(order));
  assert.equal(await page.locator('.screen-watermark').evaluate((el) => el.parentElement === document.body), true);
  await page.screenshot({ path: join(artifacts, 'web-watermark-dialog.png') });
  await dialog.getByRole('button', { name: '取消' }).click();
});

// Which of the layer and an element is drawn at the element's middle: both are made hit-testable
// for the one look, since the layer (and a tip) never takes the pointer.
const drawnOver = (p, selector) =>
  p.evaluate((sel) => {
    const target = document.querySelector(sel);
    const host = document.querySelector('.screen-watermark, .m-watermark');
    const style = document.createElement('style');
    style.textContent = `${sel}, ${sel} *, .screen-watermark, .screen-watermark *, .m-watermark { pointer-events: auto !important; }`;
    document.head.appendChild(style);
    host.removeAttribute('inert');
    const box = target.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    style.remove();
    if (host.classList.contains('screen-watermark')) host.setAttribute('inert', '');
    if (hit && host.contains(hit)) return 'watermark';
    return hit && target.contains(hit) ? 'element' : `something else: ${hit?.className}`;
  }, selector);

await step('action tips are drawn over the layer, and the layer over the office editor', async () => {
  await row.hover();
  await row.getByRole('button', { name: '下载' }).hover();
  await page.locator('.tip').filter({ hasText: '下载' }).waitFor();
  assert.equal(await drawnOver(page, '.tip'), 'element');
  await control('POST', '/files', { email: DEMO.email, path: '/水印下的文档.docx', content: '正文' });
  await page.reload();
  const docx = page.locator('[data-node-id]').filter({ hasText: '水印下的文档.docx' }).first();
  await docx.hover();
  await docx.getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '在线编辑' }).click();
  const editor = page.locator('.office-edit');
  await editor.waitFor();
  await eventually(async () => assert.equal(await drawnOver(page, '.office-edit .office-bar'), 'watermark'));
  await page.screenshot({ path: join(artifacts, 'web-watermark-office.png') });
  await editor.getByRole('button', { name: '关闭', exact: true }).click();
  await editor.waitFor({ state: 'detached' });
});

await step('on a phone the layer lies over the selection bar and under the sheet', async () => {
  const { context: phone, page: p, touch } = await openPhone(browser, cloud);
  const first = p.locator('.m-row[data-node-id]:visible').first();
  await first.waitFor();
  await touch.longPress(first.locator('.m-row-main'));
  const sheet = p.locator('.m-sheet');
  await sheet.waitFor();
  await p.locator('.m-watermark').waitFor();
  assert.equal(await drawnOver(p, '.m-sheet'), 'element');
  await p.goBack({ waitUntil: 'commit' });
  await sheet.waitFor({ state: 'detached' });
  await p.locator('.m-select-bar').waitFor();
  assert.equal(await drawnOver(p, '.m-select-bar'), 'watermark');
  await p.screenshot({ path: join(artifacts, 'web-watermark-phone-selection.png') });
  await phone.close();
});

await step('the dark theme changes the fill without a reload', async () => {
  await page.evaluate(() => document.body.classList.add('dark'));
  await page.waitForFunction(() => decodeURIComponent(getComputedStyle(document.querySelector('.screen-watermark-layer')).backgroundImage).includes('#e8edf5'));
  const { image } = await tile(page);
  assert.ok(image.includes('fill="#e8edf5" fill-opacity="0.16"'));
  await page.screenshot({ path: join(artifacts, 'web-watermark-dark.png') });
  await page.evaluate(() => document.body.classList.remove('dark'));
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await step('at a device pixel ratio of 3 the tile is drawn at scale 2 and shown at half its size', async () => {
  const dense = await browser.newContext({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 3 });
  const densePage = await dense.newPage();
  await signIn(densePage);
  // The layer is drawn once the signed-in user is known, which may be after the rows.
  const drawn = await eventually(async () => {
    const seen = await tile(densePage);
    assert.ok(seen.image.includes('font-size="24"'), seen.image.slice(0, 300));
    return seen;
  });
  assert.equal(drawn.size, `${drawn.width / 2}px ${drawn.height / 2}px`);
  assert.equal(drawn.width % 4, 0, 'cells are even');
  await dense.close();
});

await browser.close();
await cloud.close();
process.exit(finish());
