// The web client's main road in headless Chromium against the fake cloud service, as a browser
// user sees it: sign in, browse into a folder and back, create a folder, rename, move, delete,
// download, and a realtime event refreshing the open folder. The fake service serves the built
// client under /harbex/ on its own origin, so the page and the service share the cookie.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const tree = () => fakeTree(cloud, DEMO.email);

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
const page = await context.newPage();
const errors = pageErrors(page);
const apiCalls = [];
page.on('request', (r) => {
  const url = new URL(r.url());
  if (url.pathname.startsWith('/harbex/api/')) apiCalls.push(`${r.method()} ${url.pathname}`);
});

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const toast = (text) => page.locator('.toast').filter({ hasText: text }).first();

await step('signed out, the page shows the login card and asks nothing but the session check', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByRole('heading', { name: '登录' }).waitFor({ timeout: 15000 });
  const data = apiCalls.filter((c) => !/\/auth\/(me|refresh|options)$/.test(c));
  assert.deepEqual(data, [], `requests before sign-in: ${data.join(', ')}`);
  await page.screenshot({ path: join(artifacts, 'web-main-road-login.png') });
});

await step('signing in with the demo account shows the signed-in frame with its folders', async () => {
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.locator('.sidebar').waitFor();
  await row('文档').waitFor();
  await row('欢迎使用汀岚云盘.txt').waitFor();
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
  await page.screenshot({ path: join(artifacts, 'web-main-road-signed-in.png') });
});

await step('double-clicking a folder enters it; the crumb leads back', async () => {
  await row('文档').dblclick();
  await row('项目计划.md').waitFor();
  await page.locator('.crumbs .crumb.current').filter({ hasText: '文档' }).waitFor();
  await page.locator('.crumbs').getByRole('button', { name: '我的文件' }).click();
  await row('欢迎使用汀岚云盘.txt').waitFor();
});

await step('a team space browses like a folder and 我的文件 comes back', async () => {
  await page.locator('.sidebar').getByRole('button', { name: '团队空间' }).click();
  await page.getByRole('listitem').filter({ hasText: '产品团队' }).getByRole('button', { name: '进入' }).click();
  await row('需求说明.md').waitFor();
  await page.locator('.crumbs .crumb.current').filter({ hasText: '产品团队' }).waitFor();
  await page.locator('.sidebar').getByRole('button', { name: '我的文件' }).click();
  await row('欢迎使用汀岚云盘.txt').waitFor();
  await expectCount(row('需求说明.md'), 0);
});

await step('searching by name shows the matches and clearing returns to the folder', async () => {
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('会议');
  await row('会议纪要.txt').waitFor();
  await page.getByText(/^共 \d+ 项$/).waitFor();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).press('Escape');
  await row('欢迎使用汀岚云盘.txt').waitFor();
});

await step('a new folder appears in the list and on the service', async () => {
  await page.getByRole('button', { name: '新建文件夹' }).click();
  const field = page.getByLabel('文件夹名称');
  await field.fill('周报');
  await page.getByRole('dialog', { name: '新建文件夹' }).getByRole('button', { name: '创建' }).click();
  await toast('已创建').waitFor();
  await row('周报').waitFor();
  const nodes = await tree();
  assert.ok(nodes.some((n) => n.path === '/周报' || n.path === '周报'), JSON.stringify(nodes));
});

await step('renaming inline writes the new name', async () => {
  await row('周报').hover();
  await row('周报').getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '重命名' }).click();
  // While renaming, the name is the field's value, not the row's text.
  const input = page.locator('[data-node-id] input[type="text"], [data-node-id] input:not([type])').first();
  await input.fill('周报-归档');
  await input.press('Enter');
  await row('周报-归档').waitFor();
  // The row may take the new name before the service has answered.
  await eventually(async () => {
    const nodes = await tree();
    assert.ok(nodes.some((n) => /周报-归档$/.test(n.path)), JSON.stringify(nodes));
  });
});

await step('moving a file into a folder through the folder picker', async () => {
  await row('季度数据.csv').locator('input[type="checkbox"]').check();
  await page.getByRole('button', { name: '移动到…' }).click();
  const dialog = page.getByRole('dialog', { name: '移动 1 项到…' });
  await dialog.getByRole('listitem').filter({ hasText: '周报-归档' }).click();
  await dialog.locator('.crumb.current').filter({ hasText: '周报-归档' }).waitFor();
  await dialog.getByRole('button', { name: '确定' }).click();
  await toast('已移动 1 项').waitFor();
  await row('季度数据.csv').waitFor({ state: 'detached' });
  const nodes = await tree();
  assert.ok(nodes.some((n) => /周报-归档\/季度数据\.csv$/.test(n.path)), JSON.stringify(nodes));
});

await step('deleting a folder after the confirmation moves it to the trash', async () => {
  await row('周报-归档').hover();
  await row('周报-归档').getByRole('button', { name: '删除' }).click();
  await page.getByRole('dialog', { name: '移入回收站' }).getByRole('button', { name: '确定' }).click();
  await toast('已移入回收站').waitFor();
  await row('周报-归档').waitFor({ state: 'detached' });
  const nodes = await tree();
  const gone = nodes.find((n) => /周报-归档$/.test(n.path));
  assert.ok(!gone || gone.trashed, JSON.stringify(gone));
});

await step('downloading a file saves its bytes', async () => {
  await row('欢迎使用汀岚云盘.txt').hover();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    row('欢迎使用汀岚云盘.txt').getByRole('button', { name: '下载' }).click(),
  ]);
  const file = await download.path();
  assert.match(readFileSync(file, 'utf8'), /欢迎使用汀岚云盘/);
});

await step('a realtime node.created event refreshes the open folder', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/来自同事.txt', content: 'hello' });
  const created = (await tree()).find((n) => /来自同事\.txt$/.test(n.path));
  await control('POST', '/event', { email: DEMO.email, event: 'node.created', data: { node_id: created?.id ?? '0', parent_id: '0' } });
  await row('来自同事.txt').waitFor({ timeout: 10000 });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await page.screenshot({ path: join(artifacts, 'web-main-road-end.png') }).catch(() => undefined);
await browser.close();
await cloud.close();

process.exit(finish());
