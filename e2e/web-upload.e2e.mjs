// Uploads in headless Chromium against the fake cloud service: a folder through the file input
// and by drop, the same content again as an instant upload, an interrupted upload resumed from
// the transfer page, files on disk read while the page collects its garbage, and files on disk
// whose reads bring nothing: tried by the other road, failed with a reason and 重试, paused and
// cancelled while stuck. The page is a harness with the upload dialog, the engine and the
// transfer page wired as the frame wires them; its API calls reach the service through the dev
// server's proxy, as they reach it through the gateway in the shell.
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { CHROMIUM_ARGS, launchChromiumProfile, pageErrors } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { reporter } from './support/report.mjs';
import { artifactsDir } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, startHarness } from './support/servers.mjs';

const artifacts = artifactsDir();
const { step, finish } = reporter();

const cloud = await startFakeCloud({ port: 0 });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const tree = async () => new Map((await fakeTree(cloud, DEMO.email)).map((n) => [n.path, n]));
const partPuts = async () => (await control('GET', '/log?path=/harbex/api/v1/upload/')).list.filter((e) => e.method === 'PUT').length;

const harness = await startHarness('e2e/harness/upload', { proxy: { '/harbex/api': { target: cloud.origin } } });
const base = harness.url;

// Local files: a folder for the file input, one for the drop, one large file to interrupt.
const local = mkdtempSync(join(tmpdir(), 'harbex-upload-e2e-'));
const md5 = (bytes) => createHash('md5').update(bytes).digest('hex');
const put = (path, bytes) => {
  mkdirSync(dirname(join(local, path)), { recursive: true });
  writeFileSync(join(local, path), bytes);
  return md5(bytes);
};
const album = {
  '相册/a/1.jpg': put('相册/a/1.jpg', randomBytes(300 * 1024)),
  '相册/b/深/2.bin': put('相册/b/深/2.bin', randomBytes(20 * 1024 * 1024 + 5)),
};
const dropped = { '拖放/说明.txt': put('拖放/说明.txt', Buffer.from('拖进来的文件\n')) };
mkdirSync(join(local, '拖放/空'), { recursive: true });
const bigMd5 = put('大文件.bin', randomBytes(18 * 1024 * 1024));
// Small files as a user picks them from disk, 14 to 16 bytes each.
const small = Array.from({ length: 8 }, (_, i) => {
  const name = `小文件-${String(i).padStart(2, '0')}.txt`;
  return { name, path: join(local, '小', name), md5: put(join('小', name), Buffer.from(`small file ${'x'.repeat(i % 3)}`)) };
});
// Small files whose reads a garbage collection meets on their way.
const collected = Array.from({ length: 40 }, (_, i) => {
  const name = `回收-${String(i).padStart(3, '0')}.txt`;
  return { name, path: join(local, '回收', name), md5: put(join('回收', name), Buffer.from(`collected ${'x'.repeat(i % 3)}`)) };
});
const stuck = ['卡住-1.txt', '卡住-2.txt', '卡住-3.txt'].map((name) => ({ name, path: join(local, name), md5: put(name, Buffer.from(`stuck ${name}`)) }));

// Garbage collections on call, to meet the reads of files on disk that are on their way.
const { context, page } = await launchChromiumProfile({ viewport: { width: 1280, height: 860 }, args: [...CHROMIUM_ARGS, '--js-flags=--expose-gc'] });

try {
  const errors = pageErrors(page);
  await page.goto(base);
  await page.getByRole('button', { name: '上传文件夹' }).waitFor();
  // Waits for a toast that came after the ones already shown.
  const toasts = page.locator('#toasts li');
  const nextToast = async (act) => {
    const seen = await toasts.count();
    await act();
    await toasts.nth(seen).waitFor({ timeout: 60_000 });
    return toasts.nth(seen).textContent();
  };
  const openDialog = async () => {
    if (!(await page.getByRole('button', { name: '开始上传' }).isVisible())) await page.click('#open-upload');
  };

  await step('a folder chosen through the file input goes up with its paths and bytes', async () => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '上传文件夹' }).click()]);
    await chooser.setFiles(join(local, '相册'));
    await page.getByText('已选择 2 个文件').waitFor();
    await eventually(async () => assert.deepEqual((await page.locator('.upload-path span').allTextContents()).sort(), Object.keys(album).sort()));
    await page.screenshot({ path: join(artifacts, 'web-upload-dialog.png') });
    assert.equal(await nextToast(() => page.getByRole('button', { name: '开始上传' }).click()), 'ok:已上传 2 个文件');
    const nodes = await tree();
    for (const [path, sum] of Object.entries(album)) assert.equal(nodes.get(`/${path}`)?.md5, sum, path);
    assert.equal(nodes.get('/相册/b')?.node_type, 1);
  });

  await step('the same content again is an instant upload that sends no part', async () => {
    const before = await partPuts();
    await openDialog();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '上传文件夹' }).click()]);
    await chooser.setFiles(join(local, '相册'));
    await page.getByRole('button', { name: '开始上传' }).click();
    await page.getByText('发现同名文件').waitFor();
    assert.equal(await nextToast(() => page.getByRole('button', { name: '名称 +1' }).click()), 'ok:已上传 2 个文件');
    assert.equal(await partPuts(), before);
    const nodes = await tree();
    assert.equal(nodes.get('/相册/a/1(1).jpg')?.md5 ?? [...nodes.values()].find((n) => n.path.startsWith('/相册/a/1') && n.path !== '/相册/a/1.jpg')?.md5, album['相册/a/1.jpg']);
  });

  await step('an upload cut off mid-part pauses, and 继续 finishes it from the parts the service holds', async () => {
    // Until cleared: the browser sends an idempotent request again by itself after a reset.
    await control('POST', '/fail', { route: '/harbex/api/v1/upload/*/data/1', method: 'PUT', reset: true, times: -1 });
    await openDialog();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '选择文件' }).click()]);
    await chooser.setFiles(join(local, '大文件.bin'));
    await page.getByRole('button', { name: '开始上传' }).click();
    const row = page.locator('.tx-row', { hasText: '大文件.bin' });
    await row.getByText('发送失败，可继续').waitFor({ timeout: 60_000 });
    await page.screenshot({ path: join(artifacts, 'web-upload-paused.png') });
    const held = (await control('GET', '/uploads')).list.find((s) => s.name === '大文件.bin');
    assert.ok(held && !held.received.includes(1), 'the cut part is not held');
    await control('DELETE', '/fail');
    await row.getByRole('button', { name: '继续' }).click();
    await row.getByText('已完成').waitFor({ timeout: 60_000 });
    assert.equal((await tree()).get('/大文件.bin')?.md5, bigMd5);
  });

  await step('a folder dropped on the dialog keeps its paths and its empty subfolder', async () => {
    await openDialog();
    const cdp = await context.newCDPSession(page);
    const zone = await page.locator('.upload-zone').boundingBox();
    const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 };
    const data = { items: [], files: [join(local, '拖放')], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
    await page.getByText('拖放/说明.txt').waitFor();
    await eventually(async () => assert.deepEqual((await page.locator('.upload-path span').allTextContents()).sort(), ['拖放/空', '拖放/说明.txt']));
    assert.equal(await nextToast(() => page.getByRole('button', { name: '开始上传' }).click()), 'ok:已上传 1 个文件');
    const nodes = await tree();
    assert.equal(nodes.get('/拖放/说明.txt')?.md5, dropped['拖放/说明.txt']);
    assert.equal(nodes.get('/拖放/空')?.node_type, 1);
  });

  await step('the transfer page lists the finished uploads and the page logged no error', async () => {
    await eventually(async () => {
      const states = await page.locator('.tx-row .tx-state').allTextContents();
      assert.ok(states.length >= 6 && states.every((s) => s === '已完成'), states.join(','));
    });
    await page.screenshot({ path: join(artifacts, 'web-upload-transfers.png'), fullPage: true });
    assert.deepEqual(errors, []);
  });

  // Chromium's byte stream over a file on disk can stop for good without a word; these reads of
  // the page's files never answer while `__stuckReads` says so: "stream" the byte stream's,
  // "both" its whole reads too.
  const stickReads = () =>
    page.evaluate(() => {
      const read = ReadableStreamBYOBReader.prototype.read;
      const whole = Blob.prototype.arrayBuffer;
      globalThis.__stuckReads = 'none';
      ReadableStreamBYOBReader.prototype.read = function (...args) {
        return globalThis.__stuckReads === 'none' ? read.apply(this, args) : new Promise(() => undefined);
      };
      Blob.prototype.arrayBuffer = function () {
        return globalThis.__stuckReads === 'both' ? new Promise(() => undefined) : whole.call(this);
      };
    });
  const stickNow = (mode) => page.evaluate((m) => (globalThis.__stuckReads = m), mode);
  const pickFiles = async (paths) => {
    await openDialog();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '选择文件' }).click()]);
    await chooser.setFiles(paths);
    await page.getByRole('button', { name: '开始上传' }).click();
  };
  const uploadRow = (name) => page.locator('.tx-row', { hasText: name });

  await step('small files on disk go up whole while the page collects its garbage again and again', async () => {
    // No time limit on reads here: a read the collection cut off would hold the queue for good.
    await page.goto(`${base}?stall=600000`);
    await page.getByRole('button', { name: '上传文件夹' }).waitFor();
    await page.evaluate(() => (globalThis.__collecting = setInterval(() => globalThis.gc(), 10)));
    await pickFiles(collected.map((f) => f.path));
    // Progress, not a fixed time: the wait ends when every file is there, or none has arrived for a minute.
    const held = () => tree().then((nodes) => collected.filter((f) => nodes.get(`/${f.name}`)?.md5 === f.md5).length);
    let count = 0;
    for (let movedAt = Date.now(); count < collected.length && Date.now() - movedAt < 60_000; ) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const now = await held();
      if (now !== count) movedAt = Date.now();
      count = now;
    }
    await page.evaluate(() => clearInterval(globalThis.__collecting));
    assert.equal(count, collected.length, 'the upload stopped part-way');
  });

  await step('files on disk whose byte stream brings nothing go up by their whole reads', async () => {
    await page.goto(`${base}?stall=1500`);
    await page.getByRole('button', { name: '上传文件夹' }).waitFor();
    await stickReads();
    await stickNow('stream');
    assert.equal(await nextToast(() => pickFiles(small.map((f) => f.path))), `ok:已上传 ${small.length} 个文件`);
    const nodes = await tree();
    for (const f of small) assert.equal(nodes.get(`/${f.name}`)?.md5, f.md5, f.name);
  });

  await step('a file on disk whose reads bring nothing on either road fails with the reason, and 重试 sends it', async () => {
    await stickNow('both');
    await pickFiles([stuck[0].path]);
    const row = uploadRow(stuck[0].name);
    await row.getByText('读取本地文件没有响应').waitFor({ timeout: 30000 });
    assert.equal(await row.locator('.tx-state').textContent(), '失败');
    await stickNow('none');
    await row.getByRole('button', { name: '重试' }).click();
    await row.locator('.tx-state', { hasText: '已完成' }).waitFor({ timeout: 30000 });
    assert.equal((await tree()).get(`/${stuck[0].name}`)?.md5, stuck[0].md5);
  });

  await step('取消 and 暂停 end a file whose read is stuck while it is hashed, and the queue goes on', async () => {
    await page.goto(`${base}?stall=600000`);
    await page.getByRole('button', { name: '上传文件夹' }).waitFor();
    await stickReads();
    await stickNow('both');
    await pickFiles([stuck[1].path, stuck[2].path]);
    const first = uploadRow(stuck[1].name);
    await first.locator('.tx-state', { hasText: '计算中' }).waitFor();
    // Reads started from now on answer; the first file's stays stuck until cancelled.
    await stickNow('none');
    await first.getByRole('button', { name: '取消' }).click();
    await first.waitFor({ state: 'detached' });
    await uploadRow(stuck[2].name).locator('.tx-state', { hasText: '已完成' }).waitFor({ timeout: 30000 });

    await stickNow('both');
    await pickFiles([stuck[1].path]);
    const again = uploadRow(stuck[1].name);
    await again.locator('.tx-state', { hasText: '计算中' }).waitFor();
    await again.getByRole('button', { name: '暂停' }).click();
    await again.locator('.tx-state', { hasText: '已暂停' }).waitFor({ timeout: 5000 });
    await stickNow('none');
    await again.getByRole('button', { name: '继续' }).click();
    await again.locator('.tx-state', { hasText: '已完成' }).waitFor({ timeout: 30000 });
    const nodes = await tree();
    for (const f of stuck.slice(1)) assert.equal(nodes.get(`/${f.name}`)?.md5, f.md5, f.name);
    assert.deepEqual(errors, []);
  });
} finally {
  await context.close();
  await harness.close();
  await cloud.close();
  rmSync(local, { recursive: true, force: true });
}

process.exit(finish());
