// Live updates and refresh failures in headless Chromium against the fake cloud service: the
// first realtime event after a reload, for a user whose event numbering is far along; a refresh
// that the service answers with an error, one that cannot reach it, and a listing that failed
// behind a proxy's page; the channel coming back after it gave up; and a 1,000-file upload from
// disk, whole, with the requests it makes besides the upload itself.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, realtimeConnected } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const API = '/harbex/api/v1';

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
const errors = pageErrors(page);

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const live = () => page.locator('.chip.rt.on');
const polling = () => page.locator('.chip.rt').filter({ hasText: '轮询' });
const sidebarItem = (name) => page.locator('.sidebar').getByRole('button', { name, exact: true });
const lastLogSeq = async () => (await control('GET', '/log')).list.at(-1)?.seq ?? 0;
const logSince = async (since) => (await control('GET', `/log?since=${since}`)).list;

/** The page on 我的文件 with its channel open at the service. */
async function freshPage() {
  await control('DELETE', '/log');
  await page.reload();
  await row('文档').waitFor();
  await live().waitFor({ timeout: 30000 });
  await realtimeConnected(cloud);
}

await step('signed in, the listing and the live channel are up', async () => {
  await signInWeb(page, cloud);
  await row('文档').waitFor();
  await live().waitFor({ timeout: 30000 });
});

await step('after a reload the first live update arrives at once, however far the service numbers its events', async () => {
  // A user of long standing: the service's numbering for him is far past 1.
  await control('POST', '/event/seq', { email: DEMO.email, seq: 48210 });
  await freshPage();
  const started = Date.now();
  await control('POST', '/files', { email: DEMO.email, path: '实时到达.txt', content: '第一条' });
  await row('实时到达.txt').waitFor({ timeout: 5000 });
  const first = Date.now() - started;
  const again = Date.now();
  await control('POST', '/files', { email: DEMO.email, path: '随后到达.txt', content: '第二条' });
  await row('随后到达.txt').waitFor({ timeout: 5000 });
  console.log(`     first live update after the reload: ${first} ms; the next one: ${Date.now() - again} ms`);
});

await step('a refresh the service answers with 服务器内部错误 shows the error in place of the rows', async () => {
  await control('POST', '/fail', { route: `${API}/nodes/0/children*`, method: 'GET', status: 500, code: 10900, message: '服务器内部错误' });
  await sidebarItem('我的文件').click();
  await page.getByRole('alert').filter({ hasText: '服务器内部错误' }).waitFor();
  assert.equal(await row('文档').count(), 0);
  await page.getByRole('button', { name: '重试' }).click();
  await row('文档').waitFor();
});

await step('a refresh that cannot reach the service keeps the rows and says so until the folder loads again', async () => {
  // Every time: the browser itself tries a reset request once more.
  await control('POST', '/fail', { route: `${API}/nodes/0/children*`, method: 'GET', times: -1, reset: true });
  await sidebarItem('我的文件').click();
  await page.getByText('无法连接云盘服务，显示的是上次打开时的内容').waitFor();
  assert.equal(await row('文档').isVisible(), true);
  assert.equal(await page.getByRole('alert').count(), 0);
  await control('DELETE', '/fail');
  // Any answer of the service afterwards lists the folder again and the notice goes.
  await control('POST', '/files', { email: DEMO.email, path: '恢复之后.txt', content: '回来了' });
  await row('恢复之后.txt').waitFor();
  await page.getByText('无法连接云盘服务，显示的是上次打开时的内容').waitFor({ state: 'detached' });
});

await step('a folder whose listing failed behind a proxy’s 502 page loads again once the service answers, without 重试', async () => {
  await control('POST', '/fail', {
    route: `${API}/nodes/*/children*`,
    method: 'GET',
    status: 502,
    body: '<html><body><h1>502 Bad Gateway</h1></body></html>',
  });
  await row('文档').dblclick();
  await page.getByRole('alert').filter({ hasText: '服务返回了非预期内容（HTTP 502）' }).waitFor();
  // The realtime channel stayed up throughout; some other request answers.
  await page.locator('.topbar').getByRole('button', { name: /^通知/ }).click();
  await page.getByRole('dialog', { name: '通知' }).waitFor();
  await page.getByRole('alert').filter({ hasText: '服务返回了非预期内容' }).waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await sidebarItem('我的文件').click();
  await row('文档').waitFor();
});

await step('a listing kept behind a proxy’s 502 page while the channel stays up loads again on the next event, and says so as a status', async () => {
  await control('POST', '/fail', {
    route: `${API}/nodes/0/children*`,
    method: 'GET',
    times: -1,
    status: 502,
    body: '<html><body><h1>502 Bad Gateway</h1></body></html>',
  });
  await sidebarItem('我的文件').click();
  const kept = page.getByRole('status').filter({ hasText: '无法连接云盘服务，显示的是上次打开时的内容' });
  await kept.waitFor();
  assert.equal(await row('文档').isVisible(), true);
  await control('DELETE', '/fail');
  // No request is due and the event names nothing on screen: the channel's answer alone tells.
  await control('POST', '/event', { email: DEMO.email, event: 'task.progress', data: { task_id: 'x' } });
  await kept.waitFor({ state: 'detached', timeout: 10000 });
  await row('文档').waitFor();
});

await step('a channel that gave up during an outage is live again when the service answers or the browser comes online', async () => {
  // Every handshake fails until cleared, and so does the listing the user opens meanwhile: the
  // channel spends its retries and falls back, and the page has found the service out of reach.
  const outage = async () => {
    await control('POST', '/fail', { route: `${API}/ws`, times: -1, status: 502, message: '实时通道不可用' });
    await control('POST', '/ws/drop');
    await polling().waitFor({ timeout: 90000 });
    await control('POST', '/fail', { route: `${API}/nodes/*/children*`, method: 'GET', times: -1, reset: true });
    await sidebarItem('我的文件').click();
    await page.getByText('无法连接云盘服务，显示的是上次打开时的内容').waitFor();
    await control('DELETE', '/fail');
  };
  await outage();
  // The first answer after that: the user opens another folder.
  await row('文档').dblclick();
  await live().waitFor({ timeout: 10000 });
  await sidebarItem('我的文件').click();
  await row('文档').waitFor();
  await outage();
  await context.setOffline(true);
  await context.setOffline(false);
  await live().waitFor({ timeout: 10000 });
});

await step('1,000 small files picked from disk go up whole, and reload each list once a burst, not once a file', async () => {
  await freshPage();
  // On disk, as the user picks them: the browser reads them through the file system.
  const folder = mkdtempSync(join(tmpdir(), 'harbex-live-'));
  const files = Array.from({ length: 1000 }, (_, i) => {
    const file = join(folder, `批量-${String(i).padStart(4, '0')}.txt`);
    writeFileSync(file, `第 ${i} 个文件`);
    return file;
  });
  const since = await lastLogSeq();
  const started = Date.now();
  await sidebarItem('上传').click();
  const dialog = page.getByRole('dialog', { name: '上传文件' });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), dialog.getByRole('button', { name: '选择文件' }).click()]);
  await chooser.setFiles(files);
  await dialog.getByRole('button', { name: '开始上传' }).click();
  const stored = async () => (await fakeTree(cloud, DEMO.email)).filter((n) => n.path.startsWith('/批量-')).length;
  // Progress, not a fixed time: the wait ends when every file is there, or none has arrived for a minute.
  let held = 0;
  for (let movedAt = Date.now(); held < files.length && Date.now() - movedAt < 60000; ) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = await stored();
    if (now !== held) movedAt = Date.now();
    held = now;
  }
  rmSync(folder, { recursive: true, force: true });
  assert.equal(held, files.length, 'the upload stopped part-way');
  const extra = async () => (await logSince(since)).filter((e) => !e.path.includes('/upload/') && e.path.startsWith(API));
  let seen = -1;
  await eventually(
    async () => {
      const now = (await extra()).length;
      const changed = now !== seen;
      seen = now;
      assert.equal(changed, false);
    },
    { timeout: 60000, interval: 3000 },
  );
  const entries = await extra();
  const byPath = {};
  for (const e of entries) {
    const key = `${e.method} ${e.path.replace(/\/\d+(?=\/|$)/g, '/{id}')}`;
    byPath[key] = (byPath[key] ?? 0) + 1;
  }
  console.log(`     1,000 files uploaded in ${Math.round((Date.now() - started) / 1000)} s with ${entries.length} further requests: ${JSON.stringify(byPath)}`);
  assert.ok(entries.length < 300, `${entries.length} further requests`);
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
