// The phone's Office editor when the service refuses the save, in headless Chromium with touch:
// leaving says "保存失败" with the service's reason and keeps the editor with what was typed; the
// next back arrow saves again and leaves. The system back gesture does as the arrow does, and a
// link opened over the editor waits for its save.
/* global window */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
await control('POST', '/files', { email: DEMO.email, path: '/手机/周报.docx', content: '原来的内容' });
const id = (await fakeTree(cloud, DEMO.email)).find((n) => n.path === '/手机/周报.docx').id;

const { step, finish } = stepper();
const browser = await launchChromium();
const { context, page } = await openPhone(browser, cloud);
const errors = pageErrors(page);
const shot = (name) => page.screenshot({ path: join(artifacts, `mobile-office-save-${name}.png`) });
const saves = async () =>
  (await control('GET', '/log?path=/harbex/api/v1/office/edit/')).list.filter((e) => e.method === 'POST' && e.path.endsWith(`/${id}/save`)).length;
const editor = page.locator('.m-office-edit');
const body = editor.frameLocator('iframe[name="frameEditor"]').locator('#doc-body[contenteditable="true"]');

await step('a refused save keeps the editor open with its text and says why', async () => {
  await page.getByRole('navigation', { name: '主导航' }).waitFor({ timeout: 15000 });
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, `#/node/${id}`);
  await page.locator('.m-preview').getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '周报.docx' }).getByRole('button', { name: '在线编辑' }).click();
  await body.waitFor();
  await body.fill('改过的内容');
  await control('DELETE', '/log');
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', status: 500, message: '文档服务暂时无法保存' });
  await editor.getByRole('button', { name: '返回 周报.docx' }).click();
  await page.getByText('保存失败：文档服务暂时无法保存', { exact: true }).waitFor();
  await shot('refused');
  assert.equal(await saves(), 1);
  await editor.getByRole('button', { name: '返回 周报.docx' }).waitFor();
  assert.equal(await body.textContent(), '改过的内容');
});

await step('the next back arrow saves again and leaves the editor', async () => {
  await editor.getByRole('button', { name: '返回 周报.docx' }).click();
  await editor.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '返回 周报.docx' }).waitFor();
  assert.equal(await saves(), 2);
});

await step('the system back after a refused save keeps the editor open with its text and says why', async () => {
  await page.locator('.m-preview').getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '周报.docx' }).getByRole('button', { name: '在线编辑' }).click();
  await body.waitFor();
  await body.fill('系统返回前改的');
  // The earlier failure's toast has gone, so the one awaited below is this save's.
  await page.getByText('保存失败：文档服务暂时无法保存', { exact: true }).waitFor({ state: 'detached', timeout: 10000 });
  await control('DELETE', '/log');
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', status: 500, message: '文档服务暂时无法保存' });
  await page.goBack();
  await page.getByText('保存失败：文档服务暂时无法保存', { exact: true }).waitFor();
  assert.equal(await saves(), 1);
  await editor.getByRole('button', { name: '返回 周报.docx' }).waitFor();
  assert.equal(await body.textContent(), '系统返回前改的');
  await shot('refused-system-back');
});

await step('the next system back saves again and leaves the editor', async () => {
  await page.goBack();
  await editor.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '返回 周报.docx' }).waitFor();
  assert.equal(await saves(), 2);
});

await step('a link opened over the editor waits for its save: refused, the editor stays; taken, the link opens', async () => {
  await page.locator('.m-preview').getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '周报.docx' }).getByRole('button', { name: '在线编辑' }).click();
  await body.waitFor();
  await body.fill('链接打开前改的');
  await page.getByText('保存失败：文档服务暂时无法保存', { exact: true }).waitFor({ state: 'detached', timeout: 10000 });
  await control('DELETE', '/log');
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', status: 500, message: '文档服务暂时无法保存' });
  const openNotifications = () =>
    page.evaluate(() => {
      window.location.hash = '#/notify';
    });
  await openNotifications();
  await page.getByText('保存失败：文档服务暂时无法保存', { exact: true }).waitFor();
  assert.equal(await saves(), 1);
  assert.equal(await body.textContent(), '链接打开前改的');
  await openNotifications();
  await editor.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '返回 通知' }).waitFor();
  assert.equal(await saves(), 2);
});

assert.deepEqual(errors, []);
await context.close();
await browser.close();
await cloud.close();
finish();
