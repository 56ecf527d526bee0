// The phone's Office editor while the service refuses its save, in headless Chromium with touch,
// through every way out: the back arrow, the system back gesture, a link opened over the editor,
// a share offered over it and the editor's own close. With nothing edited the editor goes at once
// and the refusal is told in a toast; with edits it stays with what was typed, says "保存失败" with
// the service's reason and offers 重试保存 (which saves again and goes where the user was going)
// and 不保存，直接关闭 (which goes without another save).
/* global window */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
await control('POST', '/files', { email: DEMO.email, path: '/手机/周报.docx', content: '原来的内容' });
await control('POST', '/files', { email: DEMO.email, path: '/手机/分享的.txt', content: '分享' });
const tree = await fakeTree(cloud, DEMO.email);
const id = tree.find((n) => n.path === '/手机/周报.docx').id;
const share = await serviceAs(cloud)('POST', '/shares', { node_id: tree.find((n) => n.path === '/手机/分享的.txt').id });
const REASON = '文档服务暂时无法保存';
const REFUSED = `保存失败：${REASON}`;

const { step, finish } = stepper();
const browser = await launchChromium();
const { context, page } = await openPhone(browser, cloud);
const errors = pageErrors(page);
const shot = (name) => page.screenshot({ path: join(artifacts, `mobile-office-save-${name}.png`) });
const saves = async () =>
  (await control('GET', '/log?path=/harbex/api/v1/office/edit/')).list.filter((e) => e.method === 'POST' && e.path.endsWith(`/${id}/save`)).length;
const content = async () => (await fetch(`${cloud.origin}/__fake/content/${id}`)).text();
const editor = page.locator('.m-office-edit');
const frame = editor.frameLocator('iframe[name="frameEditor"]');
const body = frame.locator('#doc-body[contenteditable="true"]');
const refusal = editor.getByRole('alert').filter({ hasText: REFUSED });
const toast = page.getByText(REFUSED, { exact: true });
const goTo = (hash) =>
  page.evaluate((h) => {
    window.location.hash = h;
  }, hash);

// Each way out as the user takes it, and what shows once it has gone where it leads.
const WAYS = {
  'the back arrow': { leave: () => editor.getByRole('button', { name: '返回 周报.docx' }).click(), arrived: () => page.locator('.m-preview').waitFor() },
  'the system back': { leave: () => page.goBack(), arrived: () => page.locator('.m-preview').waitFor() },
  'a link opened over it': { leave: () => goTo('#/notify'), arrived: () => page.getByRole('button', { name: '返回 通知' }).waitFor() },
  'a share offered over it': {
    leave: async () => {
      await goTo(`#/s/${share.token}`);
      await page.getByRole('dialog', { name: '打开分享' }).getByRole('button', { name: '查看' }).click();
    },
    arrived: () => page.locator('section.m-overlay[aria-label="资源分享"]').waitFor(),
  },
  "the editor's own close": { leave: () => frame.locator('#btn-close').click(), arrived: () => page.locator('.m-preview').waitFor() },
};

// A fresh page at the document's preview, then its editor.
async function openEditor() {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByRole('navigation', { name: '主导航' }).waitFor({ timeout: 15000 });
  await goTo(`#/node/${id}`);
  await page.locator('.m-preview').getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '周报.docx' }).getByRole('button', { name: '在线编辑' }).click();
  await body.waitFor();
  await control('DELETE', '/log');
}
const refuseNextSave = () => control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', status: 500, message: REASON });

for (const [way, { leave, arrived }] of Object.entries(WAYS)) {
  await step(`nothing edited, a refused save: ${way} leaves at once and the refusal is told`, async () => {
    await openEditor();
    await refuseNextSave();
    await leave();
    await editor.waitFor({ state: 'detached' });
    await arrived();
    await toast.waitFor();
    assert.equal(await saves(), 1);
  });
}

const CHOICES = [
  ['the back arrow', '重试保存'],
  ['the system back', '不保存，直接关闭'],
  ['a link opened over it', '重试保存'],
  ['a share offered over it', '不保存，直接关闭'],
  ["the editor's own close", '重试保存'],
];
for (const [way, choice] of CHOICES) {
  await step(`edited, a refused save: ${way} keeps the editor with the text and the choice; ${choice} goes on`, async () => {
    const { leave, arrived } = WAYS[way];
    await openEditor();
    const before = await content();
    const typed = `${way}改的`;
    await body.fill(typed);
    await frame.locator('#state', { hasText: '已同步' }).waitFor();
    await refuseNextSave();
    await leave();
    await refusal.waitFor();
    assert.equal(await saves(), 1);
    assert.equal(await body.textContent(), typed);
    await refusal.getByRole('button', { name: '不保存，直接关闭' }).waitFor();
    if (way === 'the back arrow') await shot('refused');
    await refusal.getByRole('button', { name: choice }).click();
    await editor.waitFor({ state: 'detached' });
    await arrived();
    assert.equal(await saves(), choice === '重试保存' ? 2 : 1);
    assert.equal(await content(), choice === '重试保存' ? typed : before);
  });
}

assert.deepEqual(errors, []);
await context.close();
await browser.close();
await cloud.close();
finish();
