// What the wide-screen and the phone client say, in headless Chromium against the fake cloud
// service: the in-app links open their pages on both interfaces; a name holding a right-to-left
// override or a run of blanks is drawn as stored (lists, crumbs, the preview's title, the phone's
// list); recent and starred lists offer 创建副本, not 分享; a locked shared folder tells nothing of
// its contents and a file inside a shared folder leaves the side panel telling of the share; and at
// the window's smallest size the sidebar's storage card is in view.
/* global window, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';
import { previewPane } from './support/previewPane.mjs';
import { openPhone } from './support/phone.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const nodeAt = async (path) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path === path);
const asDemo = serviceAs(cloud);

const OVERRIDE = 'invoice\u202Efdp.exe';
const OVERRIDE_SHOWN = 'invoice⟨U+202E⟩fdp.exe';
const BLANKS = '报告  2024';
const TEXT_FILE = '说明\u2066 两个  空格.txt';
const TEXT_SHOWN = '说明⟨U+2066⟩ 两个  空格.txt';
await control('POST', '/files', { email: DEMO.email, path: `/${OVERRIDE}`, content: 'MZ' });
await control('POST', '/files', { email: DEMO.email, path: `/${BLANKS}/${TEXT_FILE}`, content: '内容' });

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);
const sidebar = () => page.locator('.sidebar');
const rowById = (id) => page.locator(`[data-node-id="${id}"]`).first();
const shownName = (locator) => locator.locator('bdi.drive-name').first().evaluate((el) => ({ text: el.innerText, dir: el.getAttribute('dir'), space: getComputedStyle(el).whiteSpace }));

await signInWeb(page, cloud);
await page.locator('[data-node-id]').first().waitFor();

await step('#/notifications and #/notify open the notification centre on the wide screen and on a phone', async () => {
  for (const hash of ['#/notifications', '#/notify']) {
    await sidebar().getByRole('button', { name: '我的文件' }).click();
    await page.evaluate((h) => (window.location.hash = h), hash);
    await sidebar().getByRole('button', { name: /通知中心/ }).and(page.locator('[aria-current="page"]')).waitFor();
    await eventually(async () => assert.equal(await page.evaluate(() => window.location.hash), ''));
  }
  for (const hash of ['#/notifications', '#/notify']) {
    const { context: phone, page: p } = await openPhone(browser, cloud, { path: `/harbex/${hash}` });
    await p.getByRole('heading', { name: /通知/ }).first().waitFor();
    await eventually(async () => assert.equal(await p.evaluate(() => window.location.hash), ''));
    await phone.close();
  }
});

await step('a name with a right-to-left override or a run of blanks is drawn as stored, isolated', async () => {
  const exe = await nodeAt(`/${OVERRIDE}`);
  const folder = await nodeAt(`/${BLANKS}`);
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  for (const [id, text] of [
    [exe.id, OVERRIDE_SHOWN],
    [folder.id, BLANKS],
  ]) {
    const drawn = await shownName(rowById(id));
    assert.deepEqual(drawn, { text, dir: 'auto', space: 'pre' });
  }
  await page.screenshot({ path: join(artifacts, 'web-names-list.png') });
  await rowById(folder.id).dblclick();
  const crumb = page.locator('.crumbs .crumb.current');
  await crumb.waitFor();
  assert.equal((await shownName(crumb)).text, BLANKS);
  const file = await nodeAt(`/${BLANKS}/${TEXT_FILE}`);
  await rowById(file.id).waitFor();
  assert.equal((await shownName(rowById(file.id))).text, TEXT_SHOWN);
  const { pane, open } = previewPane(page);
  await open(TEXT_SHOWN);
  assert.equal((await shownName(pane.getByRole('heading').first())).text, TEXT_SHOWN);
  await page.screenshot({ path: join(artifacts, 'web-names-preview.png') });
  await pane.getByRole('button', { name: '关闭', exact: true }).click();

  const { context: phone, page: p } = await openPhone(browser, cloud);
  const phoneRow = p.locator(`.m-row[data-node-id="${exe.id}"]`).first();
  await p.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await phoneRow.waitFor();
  assert.deepEqual(await shownName(phoneRow), { text: OVERRIDE_SHOWN, dir: 'auto', space: 'pre' });
  await p.screenshot({ path: join(artifacts, 'web-names-phone.png') });
  await phone.close();
});

await step('recent and starred rows offer 创建副本 and no 分享; the copy lands beside the original', async () => {
  const csv = await nodeAt('/季度数据.csv');
  await asDemo('POST', `/nodes/${csv.id}/star`, { starred: true });
  await asDemo('GET', `/download/${csv.id}?url=1`);
  for (const [entry, copyName] of [
    ['最近访问', '季度数据(1).csv'],
    ['收藏', '季度数据(2).csv'],
  ]) {
    await sidebar().getByRole('button', { name: entry, exact: true }).click();
    const row = page.locator('.file-board:not([aria-busy]) [data-node-id]').filter({ hasText: '季度数据.csv' }).first();
    await row.waitFor();
    await row.hover();
    await row.getByRole('button', { name: '更多' }).click();
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: '创建副本' }).waitFor();
    assert.equal(await menu.getByRole('menuitem', { name: '分享' }).count(), 0, `${entry} offers no 分享`);
    await menu.getByRole('menuitem', { name: '创建副本' }).click();
    await page.locator('.toast').filter({ hasText: '已创建副本' }).first().waitFor();
    await eventually(async () => assert.ok(await nodeAt(`/${copyName}`), `${entry}: ${copyName} is stored`));
  }
});

await step('a locked shared folder says nothing of its contents; inside an open one the side panel tells of the share', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/共享图/截图.png', content: 'PNGDATA-0123456789' });
  await control('POST', '/files', { email: DEMO.email, path: '/共享图/说明.txt', content: '说明' });
  const folder = await nodeAt('/共享图');
  const { url } = await asDemo('POST', '/shares', { node_id: folder.id, password: 'abcd1234' });
  const visitorContext = await browser.newContext({ viewport: { width: 1280, height: 600 } });
  const visitor = await visitorContext.newPage();
  await visitor.goto(url);
  const facts = visitor.locator('.sa-facts');
  await visitor.getByPlaceholder('请输入提取密码').waitFor();
  await facts.waitFor();
  const locked = await visitor.locator('.sa-main, .sa-body, body').first().innerText();
  assert.doesNotMatch(locked, /\d+ 项/, 'no count before the password');
  assert.equal(await facts.locator('dt:text("大小") + dd').innerText(), '—');
  await visitor.getByPlaceholder('请输入提取密码').fill('abcd1234');
  await visitor.getByRole('button', { name: '提取文件' }).click();
  await visitor.getByText('截图.png').first().dblclick();
  await visitor.getByRole('button', { name: '返回上一级' }).waitFor();
  const side = async () => Object.fromEntries(await facts.evaluate((dl) => [...dl.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.innerText])));
  await eventually(async () => {
    const seen = await side();
    assert.deepEqual([seen['文件名称'], seen['类型'], seen['大小']], ['共享图', '文件夹', '2 项']);
  });
  await visitor.screenshot({ path: join(artifacts, 'web-names-share-file.png') });
  await visitorContext.close();
});

await step('at 960×640 and 1280×600 the sidebar shows its storage card whole, with every entry reachable', async () => {
  for (const [width, height] of [
    [960, 640],
    [1280, 600],
  ]) {
    await page.setViewportSize({ width, height });
    await sidebar().getByRole('button', { name: '我的文件' }).click();
    await eventually(async () => {
      const box = await page.locator('.sb-storage').boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= height, `${width}×${height}: the card is at ${JSON.stringify(box)}`);
    });
    await page.screenshot({ path: join(artifacts, `web-names-sidebar-${width}x${height}.png`) });
    const tags = sidebar().getByRole('button', { name: '我的标签' });
    await tags.scrollIntoViewIfNeeded();
    const box = await tags.boundingBox();
    const card = await page.locator('.sb-storage').boundingBox();
    assert.ok(box && box.y + box.height <= card.y, `${width}×${height}: 我的标签 is reachable above the card`);
  }
  await page.setViewportSize({ width: 1440, height: 900 });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
