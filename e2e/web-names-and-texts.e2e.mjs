// What the wide-screen and the phone client say, in headless Chromium against the fake cloud
// service: the in-app links open their pages on both interfaces (an own file's link under 我的文件); a name holding a right-to-left
// override or a run of blanks is drawn as stored (lists, crumbs, the preview's title, the phone's
// list), and no screen of either interface draws or names a file, tag or notification with a raw
// direction control or with its blanks folded, while the rename fields keep the stored name;
// recent and starred lists offer 创建副本, not 分享; a locked shared folder tells nothing of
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
import { bellButton, signInWeb } from './support/webSignIn.mjs';
import { previewPane } from './support/previewPane.mjs';
import { openPhone } from './support/phone.mjs';
import { rawNameFindings } from './support/a11y.mjs';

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
// Blanks that would be folded are drawn as no-break spaces, as wide as blanks: read as blanks here.
const shownName = (locator) =>
  locator
    .locator('bdi.drive-name')
    .first()
    .evaluate((el) => ({ text: el.innerText.replace(/\u00a0/g, ' '), dir: el.getAttribute('dir'), space: getComputedStyle(el).whiteSpace }));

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

await step('#/node/{id} of one’s own file in a folder lights 我的文件, with the folder under its 我的文件 crumb', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/深链/目标.txt', content: '目标' });
  const target = await nodeAt('/深链/目标.txt');
  await sidebar().getByRole('button', { name: '回收站' }).click();
  await page.evaluate((h) => (window.location.hash = h), `#/node/${target.id}`);
  await rowById(target.id).waitFor();
  await sidebar().getByRole('button', { name: '我的文件' }).and(page.locator('[aria-current="page"]')).waitFor();
  await eventually(async () => assert.deepEqual((await page.locator('.crumbs .crumb').allInnerTexts()).map((t) => t.trim()), ['我的文件', '深链']));
  assert.equal(await sidebar().locator('[aria-current="page"]').count(), 1, 'one sidebar entry is lit');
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

// Names from the service with a right-to-left override, an isolate and a run of blanks: a folder,
// a file with a version, a tag, a trashed file, a colleague's share (its inbox row and its
// notification) and a file picked for upload. `FOLDED` are their texts with the blanks folded.
const SWEEP = {
  folder: '资料\u2067夹  甲',
  file: '合同  invoice\u202Efdp.exe',
  tag: '标签\u202E签',
  trashed: '丢掉  a\u202Eb.txt',
  picked: '上传  x\u202Ey.txt',
  text: '读我  r\u202Ee.txt',
  doc: '周报  w\u202Ex.docx',
};
const FOLDED = ['夹 甲', '合同 invoice', '丢掉 a', '上传 x', '读我 r', '周报 w'];
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };

await step('no screen of either interface draws or names a raw direction control or folds a name’s blanks; rename fields keep the stored name', async () => {
  await control('POST', '/files', { email: DEMO.email, path: `/${SWEEP.folder}/${SWEEP.file}`, content: 'MZ1' });
  await control('POST', '/files', { email: DEMO.email, path: `/${SWEEP.folder}/${SWEEP.file}`, content: 'MZ22', version: true });
  await control('POST', '/files', { email: DEMO.email, path: `/${SWEEP.folder}/${SWEEP.trashed}`, content: 'x' });
  await control('POST', '/files', { email: DEMO.email, path: `/${SWEEP.folder}/${SWEEP.text}`, content: '读我的内容' });
  const text = await nodeAt(`/${SWEEP.folder}/${SWEEP.text}`);
  await control('POST', '/files', { email: DEMO.email, path: `/${SWEEP.folder}/${SWEEP.doc}`, content: '周报' });
  const doc = await nodeAt(`/${SWEEP.folder}/${SWEEP.doc}`);
  const folder = await nodeAt(`/${SWEEP.folder}`);
  const file = await nodeAt(`/${SWEEP.folder}/${SWEEP.file}`);
  await asDemo('DELETE', `/nodes/${(await nodeAt(`/${SWEEP.folder}/${SWEEP.trashed}`)).id}`);
  await asDemo('POST', `/nodes/${file.id}/tags`, { tags: [SWEEP.tag] });
  await asDemo('POST', '/shares', { node_id: file.id });
  await control('POST', '/files', { email: LILEI.email, path: `/${SWEEP.file}`, content: 'MZ333' });
  const his = (await fakeTree(cloud, LILEI.email)).find((n) => n.path === `/${SWEEP.file}`);
  const demo = await asDemo('GET', '/auth/me');
  await serviceAs(cloud, LILEI)('POST', '/shares', { node_id: his.id, internal_only: true, targets: [{ kind: 'user', user_id: demo.id }] });

  const found = [];
  // Each screen is read once what it shows of these names is drawn.
  const sweep = async (on, screen, drawn) => {
    await drawn.first().waitFor();
    for (const f of await rawNameFindings(on, { collapsed: FOLDED })) found.push({ screen, ...f });
  };
  // A rename field holds the stored name (the wide one beside the extension it keeps), left to right.
  const keepsStored = async (screen, field, read) => {
    await field.waitFor();
    const [text, dir] = await field.evaluate(read);
    if (text !== SWEEP.file || dir !== 'ltr') found.push({ screen, where: `field (dir ${JSON.stringify(dir)})`, text });
  };
  // What each name shows in either form, to find where it is drawn before its form is judged.
  const part = { [SWEEP.file]: 'fdp.exe', [SWEEP.tag]: /标签.+签/, [SWEEP.trashed]: 'b.txt' };

  // The wide screen.
  await page.reload();
  const fileRow = rowById(file.id);
  const rowMenu = async (label) => {
    await page.locator('.file-board:not([aria-busy])').waitFor();
    await fileRow.hover();
    await fileRow.getByRole('button', { name: '更多' }).click();
    await page.getByRole('menuitem', { name: label }).click();
  };
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await sweep(page, 'wide 我的文件', rowById(folder.id));
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('invoice');
  await sweep(page, 'wide search', fileRow);
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await rowById(folder.id).dblclick();
  await fileRow.getByRole('checkbox').check();
  await sweep(page, 'wide folder, a row checked', fileRow.locator('.tag-chip'));
  await page.getByRole('button', { name: '网格' }).click();
  await sweep(page, 'wide folder as a grid', page.locator(`.card[data-node-id="${file.id}"] .card-tag`));
  await page.getByRole('button', { name: '列表' }).click();
  await fileRow.getByRole('checkbox').uncheck();
  await rowById(text.id).dblclick();
  await sweep(page, 'wide preview', page.locator('.pv-pane').getByText('读我的内容'));
  await page.locator('.pv-pane').getByRole('button', { name: '关闭', exact: true }).click();
  await rowMenu('重命名');
  const rename = page.getByRole('textbox', { name: '新名称' });
  await keepsStored('wide rename', rename, (el) => [el.value + (el.nextElementSibling?.textContent ?? ''), el.dir]);
  await rename.press('Escape');
  for (const [label, screen, layer] of [
    ['分享', 'wide share dialog', () => page.getByRole('dialog', { name: '分享' }).locator('.share-name')],
    ['标签', 'wide tag dialog', () => page.getByRole('dialog', { name: '标签' }).locator('.tg-chip')],
    ['历史版本', 'wide version drawer', () => page.getByRole('dialog', { name: '历史版本' }).locator('.vr-row').nth(1)],
  ]) {
    await rowMenu(label);
    await sweep(page, screen, layer());
    await page.keyboard.press('Escape');
    await layer().waitFor({ state: 'detached' });
  }
  await sidebar().getByRole('button', { name: '资源分享' }).click();
  await page.getByRole('tab', { name: '我分享的' }).click();
  await sweep(page, 'wide 我分享的', page.locator('.shares-name').filter({ hasText: part[SWEEP.file] }));
  await page.getByRole('tab', { name: '我收到的' }).click();
  await sweep(page, 'wide 我收到的', page.locator('.shares-name').filter({ hasText: part[SWEEP.file] }));
  await bellButton(page).click();
  await sweep(page, 'wide bell drawer', page.locator('.nt-text').filter({ hasText: part[SWEEP.file] }));
  await page.keyboard.press('Escape');
  await sidebar().getByRole('button', { name: /通知中心/ }).click();
  await sweep(page, 'wide 通知中心', page.locator('.nt-card-body').filter({ hasText: part[SWEEP.file] }));
  await sidebar().getByRole('button', { name: '我的标签' }).click();
  const tagItem = page.getByRole('menu', { name: '我的标签' }).locator('.tag-pop-row').filter({ hasText: part[SWEEP.tag] });
  await sweep(page, 'wide 我的标签', tagItem);
  await tagItem.getByRole('menuitem').first().click();
  await sweep(page, 'wide tag list', fileRow);
  await sidebar().getByRole('button', { name: '回收站' }).click();
  await sweep(page, 'wide 回收站', page.locator('[data-node-id]').filter({ hasText: part[SWEEP.trashed] }));
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await sidebar().getByRole('button', { name: '上传', exact: true }).click();
  const upload = page.getByRole('dialog', { name: '上传文件' });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), upload.getByRole('button', { name: '选择文件' }).click()]);
  await chooser.setFiles([{ name: SWEEP.picked, mimeType: 'text/plain', buffer: Buffer.from('上传的内容') }]);
  await sweep(page, 'wide upload dialog', upload.locator('.upload-path'));
  await upload.getByRole('button', { name: '开始上传' }).click();
  await sidebar().getByRole('button', { name: '传输中心' }).click();
  await sweep(page, 'wide 传输中心', page.getByRole('progressbar', { name: /上传/ }));
  await page.screenshot({ path: join(artifacts, 'web-names-sweep-transfers.png') });

  // The phone.
  const { context: phone, page: p } = await openPhone(browser, cloud);
  const nav = p.getByRole('navigation', { name: '主导航' });
  const sectionTab = p.getByRole('tablist', { name: '常用分区' }).getByRole('tab').filter({ hasText: part[SWEEP.tag] });
  await sweep(p, 'phone 常用', sectionTab);
  await sectionTab.click();
  await sweep(p, 'phone 常用, the tag section', p.locator(`.m-row[data-node-id="${file.id}"]:visible`));
  for (const [label, screen, drawn, type] of [
    ['搜索', 'phone search', () => p.locator('.m-hit-name').filter({ hasText: part[SWEEP.file] }), 'invoice'],
    ['通知', 'phone notifications', () => p.locator('.m-note-body').filter({ hasText: part[SWEEP.file] })],
  ]) {
    await p.getByRole('button', { name: new RegExp(`^${label}`) }).first().click();
    if (type) {
      const box = p.getByRole('searchbox', { name: '搜索文件名与正文' });
      await box.fill(type);
      await box.press('Enter');
    }
    await sweep(p, screen, drawn());
    await p.goBack();
    await p.locator('.m-home-pane').waitFor();
  }
  await p.locator('.m-home-card', { hasText: '标签' }).click();
  await sweep(p, 'phone 标签', p.locator('.m-tag-pill-name').filter({ hasText: part[SWEEP.tag] }));
  await p.locator('.m-tag-pill-name').filter({ hasText: part[SWEEP.tag] }).click();
  await sweep(p, 'phone one tag', p.locator(`.m-row[data-node-id="${file.id}"]:visible`));
  await p.goBack();
  await p.locator('.m-tag-pill-name').first().waitFor();
  await p.goBack();
  await p.locator('.m-home-pane').waitFor();
  await p.locator('.m-home-card', { hasText: '回收站' }).click();
  await sweep(p, 'phone 回收站', p.locator('.m-trash-name').filter({ hasText: part[SWEEP.trashed] }));
  await p.goBack();
  await p.locator('.m-home-card', { hasText: '资源分享' }).click();
  const shares = p.locator('section.m-overlay[aria-label="资源分享"]');
  await sweep(p, 'phone 资源分享', shares.locator('.m-share-name').filter({ hasText: part[SWEEP.file] }));
  await shares.getByRole('radio', { name: '共享给我' }).click();
  const received = shares.getByRole('list', { name: '共享给我' }).getByRole('button').filter({ hasText: part[SWEEP.file] });
  await sweep(p, 'phone 共享给我', received);
  await received.click();
  await sweep(p, 'phone share offer', shares.getByRole('button', { name: '保存到我的文件' }));
  await p.screenshot({ path: join(artifacts, 'web-names-sweep-phone-offer.png') });
  await p.goBack();
  await p.goBack();
  await nav.getByRole('button', { name: '个人空间', exact: true }).click();
  await p.locator(`.m-row[data-node-id="${folder.id}"]:visible`).first().click();
  const phoneRow = p.locator(`.m-row[data-node-id="${file.id}"]:visible`).first();
  await sweep(p, 'phone folder', phoneRow.locator('.m-tag'));
  await p.locator(`.m-row[data-node-id="${text.id}"]:visible`).first().click();
  await sweep(p, 'phone preview', p.locator('.m-cover').getByText('读我的内容'));
  await p.goBack();
  await phoneRow.getByRole('button', { name: '更多', exact: true }).focus();
  await p.keyboard.press('Enter');
  const sheet = p.getByRole('dialog').filter({ has: p.getByRole('button', { name: '重命名' }) });
  await sweep(p, 'phone row sheet', sheet);
  await sheet.getByRole('button', { name: '重命名' }).click();
  const prompt = p.getByRole('textbox', { name: '重命名' });
  await keepsStored('phone rename', prompt, (el) => [el.value, el.dir]);
  await sweep(p, 'phone rename prompt', prompt);
  await p.getByRole('button', { name: '取消', exact: true }).click();
  await phoneRow.getByRole('button', { name: '更多', exact: true }).focus();
  await p.keyboard.press('Enter');
  await sheet.getByRole('button', { name: /^分享/ }).click();
  await sweep(p, 'phone share form', p.locator('.m-cover .m-share-file'));
  await p.goBack();
  const docRow = p.locator(`.m-row[data-node-id="${doc.id}"]:visible`).first();
  await docRow.getByRole('button', { name: '更多', exact: true }).focus();
  await p.keyboard.press('Enter');
  await p.getByRole('dialog').getByRole('button', { name: '在线编辑' }).click();
  await sweep(p, 'phone Office editor', p.locator('.m-cover .m-office-stage'));
  await p.goBack();
  await p.locator('.m-preview, .m-cover').first().waitFor({ state: 'detached' }).catch(() => p.goBack());
  await p.locator(`.m-row[data-node-id="${doc.id}"]:visible`).waitFor();
  await p.getByRole('button', { name: '新建或上传' }).click();
  const phoneChooser = p.waitForEvent('filechooser');
  await p.getByRole('button', { name: '上传文件', exact: true }).click();
  await (await phoneChooser).setFiles([{ name: SWEEP.picked, mimeType: 'text/plain', buffer: Buffer.from('手机上传的内容') }]);
  const confirm = p.getByRole('dialog', { name: '确认上传' });
  await sweep(p, 'phone upload confirmation', confirm.getByRole('button', { name: '开始上传' }));
  // Started, the upload shows in 传输.
  await confirm.getByRole('button', { name: '开始上传' }).click();
  await sweep(p, 'phone transfers', p.locator('.m-transfer-name').filter({ hasText: 'y.txt' }));
  await p.screenshot({ path: join(artifacts, 'web-names-sweep-phone-rename.png') });
  await phone.close();

  for (const f of found) console.log(`     ${f.screen}: ${f.where}: ${JSON.stringify(f.text)}`);
  assert.deepEqual(found, []);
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
