// Uploads on a phone in headless Chromium with touch: changing the target folder from the
// confirmation sheet sends the file to the picked folder, and 重试 on an upload whose completion
// the service refused finishes it from the parts the service already holds, while 取消 ends one
// whose file is still being hashed.
import { randomBytes } from 'node:crypto';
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
const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-upload-${name}.png`) });

const { page, context } = await openPhone(browser, cloud);
const errors = pageErrors(page);
const uploadRequests = [];
page.on('request', (r) => {
  if (new URL(r.url()).pathname.startsWith('/harbex/api/v1/upload')) uploadRequests.push(`${r.method()} ${new URL(r.url()).pathname}`);
});
const stored = async (path) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path === path);
const waitStored = async (path) => {
  for (let i = 0; i < 120; i += 1) {
    const node = await stored(path);
    if (node) return node;
    await page.waitForTimeout(250);
  }
  assert.fail(`${path} never arrived`);
};

const pick = async (name, bytes) => {
  await page.getByRole('button', { name: '新建或上传' }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: '上传文件', exact: true }).click();
  await (await chooser).setFiles([{ name, mimeType: 'application/octet-stream', buffer: bytes }]);
};

await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
await page.locator('.m-row[data-node-id]').filter({ hasText: '文档' }).first().waitFor({ timeout: 15000 });

await step('改目标目录 opens the picker on top; the picked folder becomes the target and receives the file', async () => {
  await pick('换目录.bin', randomBytes(4096));
  const confirm = page.getByRole('dialog', { name: '确认上传' });
  await confirm.getByText('到「我的文件」，共 1 项，').waitFor();
  await confirm.getByRole('button', { name: '改目标目录' }).click();
  const picker = page.getByRole('dialog', { name: '上传到' });
  await picker.getByRole('button', { name: '文档', exact: true }).click();
  await picker.getByRole('navigation', { name: '路径' }).getByText('文档').waitFor();
  await shot(page, 'picker');
  await picker.getByRole('button', { name: '选这里' }).click();
  await confirm.getByText('到「文档」，共 1 项，').waitFor();
  await shot(page, 'retargeted');
  await confirm.getByRole('button', { name: '开始上传' }).click();
  const node = await waitStored('/文档/换目录.bin');
  assert.equal(node.size, 4096);
  assert.equal(await stored('/换目录.bin'), undefined, 'the file also went to the old target');
  await page.getByRole('button', { name: '返回' }).first().click();
});

await step('取消 on an upload whose read is stuck while it is hashed ends its row, and the service never gets the file', async () => {
  // The page's file reads never answer while `__stuckReads` is set, on either reading road.
  await page.evaluate(() => {
    const read = ReadableStreamBYOBReader.prototype.read;
    const whole = Blob.prototype.arrayBuffer;
    globalThis.__stuckReads = true;
    ReadableStreamBYOBReader.prototype.read = function (...args) {
      return globalThis.__stuckReads ? new Promise(() => undefined) : read.apply(this, args);
    };
    Blob.prototype.arrayBuffer = function () {
      return globalThis.__stuckReads ? new Promise(() => undefined) : whole.call(this);
    };
  });
  await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await pick('取消我.bin', randomBytes(64 * 1024));
  await page.getByRole('dialog', { name: '确认上传' }).getByRole('button', { name: '开始上传' }).click();
  const entry = page.locator('.m-transfer').filter({ hasText: '取消我.bin' });
  await entry.getByText('计算中').waitFor({ timeout: 15000 });
  await entry.getByRole('button', { name: '暂停 取消我.bin', exact: true }).waitFor();
  await shot(page, 'hashing');
  await page.evaluate(() => (globalThis.__stuckReads = false));
  await entry.getByRole('button', { name: '取消 取消我.bin', exact: true }).click();
  await entry.waitFor({ state: 'detached', timeout: 5000 });
  assert.equal(await stored('/取消我.bin'), undefined, 'the cancelled file reached the service');
  await page.getByRole('button', { name: '返回' }).first().click();
});

await step('重试 on an upload the service refused to complete finishes it without sending the parts again', async () => {
  await control('POST', '/fail', { route: '/harbex/api/v1/upload/*/complete', method: 'POST', status: 400, message: '合并校验失败' });
  await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '个人空间', exact: true }).click();
  await pick('重试我.bin', randomBytes(256 * 1024));
  await page.getByRole('dialog', { name: '确认上传' }).getByRole('button', { name: '开始上传' }).click();
  const entry = page.locator('.m-transfer').filter({ hasText: '重试我.bin' });
  await entry.getByText('合并校验失败').waitFor({ timeout: 15000 });
  await shot(page, 'failed');
  const partsBefore = uploadRequests.filter((r) => r.startsWith('PUT ')).length;
  assert.ok(partsBefore > 0, 'no part request was seen');
  await entry.getByRole('button', { name: '重试 重试我.bin', exact: true }).click();
  await entry.getByText('已完成').waitFor({ timeout: 15000 });
  assert.equal(await page.getByText('任务不在暂停中').count(), 0);
  assert.equal(uploadRequests.filter((r) => r.startsWith('PUT ')).length, partsBefore, 'the parts were sent again');
  assert.ok(await stored('/重试我.bin'));
  await shot(page, 'retried');
});

assert.deepEqual(errors, []);
await context.close();
await browser.close();
await cloud.close();
finish();
