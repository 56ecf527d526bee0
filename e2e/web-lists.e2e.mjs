// The lists around the files in headless Chromium against the fake cloud service: the bell and
// the notification centre (120 unread, realtime, paging, delete, clear-read, an invitation),
// search (highlights, a literal tag in a name, full text failing, a slow first query), tags
// (create and colour, the sidebar's tag page, the 21st tag, a failed save), the trash (five rows
// with two failures) and versions (restore, a download under its versioned name).
/* global requestAnimationFrame, getComputedStyle -- page.evaluate callbacks run in the page */
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { expectCount, expectText } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';
import { bellButton } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const tree = () => fakeTree(cloud, DEMO.email);
const API = '/harbex/api/v1';

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
const page = await context.newPage();
// A failure injected on purpose shows up as a failed resource in the console; only uncaught
// errors count.
const errors = pageErrors(page);

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const toast = (text) => page.locator('.toast').filter({ hasText: text }).first();
const sidebar = () => page.locator('.sidebar');
const bell = () => bellButton(page);
const filters = () => page.getByRole('group', { name: '筛选' });
const shot = (name) => page.screenshot({ path: join(artifacts, `web-lists-${name}.png`) });
const cookieHeader = async () => (await context.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');

async function rowAction(name, label) {
  await row(name).hover();
  await row(name).getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: label }).click();
}

async function signIn() {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await row('文档').waitFor();
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
}

await step('120 unread notifications: the badge reads 99+, the drawer lists 20, 全部已读 clears the service', async () => {
  await signIn();
  // Seeded while signed in: the burst of realtime notices starts overlapping fetches.
  for (let i = 1; i <= 120; i += 1) await control('POST', '/notify', { email: DEMO.email, type: i % 2 ? 'system' : 'file.follow', title: `通知 ${i}`, content: `内容 ${i}` });
  await bell().locator('.badge').filter({ hasText: '99+' }).waitFor();
  // A screen reader hears the whole count the badge stands for.
  await page.locator('.topbar').getByRole('button', { name: '通知 120 条未读', exact: true }).waitFor();
  await bell().click();
  const drawer = page.getByRole('dialog', { name: '通知' });
  await drawer.getByText('内容 120').waitFor();
  await expectCount(drawer.locator('.nt-row'), 20);
  await shot('bell');
  await drawer.getByRole('button', { name: '全部已读' }).click();
  await toast('已将 120 条通知标为已读').waitFor();
  await bell().locator('.badge').waitFor({ state: 'detached' });
  const data = await fetch(`${cloud.origin}${API}/notifications?unread_only=true`, { headers: { cookie: await cookieHeader() } }).then((r) => r.json());
  assert.equal(data.data.unread_count, 0);
  await drawer.getByRole('button', { name: '关闭' }).click();
});

await step('a realtime notification.new raises the badge from the service’s count', async () => {
  await control('POST', '/notify', { email: DEMO.email, type: 'system', title: '新公告' });
  await bell().locator('.badge').filter({ hasText: '1' }).waitFor({ timeout: 10000 });
});

await step('the notification centre pages, deletes, clears read ones and accepts an invitation', async () => {
  await sidebar().getByRole('button', { name: /通知中心/ }).click();
  await page.getByText('共 121 条 · 第 1 / 7 页').waitFor();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('共 121 条 · 第 2 / 7 页').waitFor();
  const card = page.locator('.nt-card').first();
  const title = await card.locator('.nt-card-text').textContent();
  await card.getByRole('button', { name: '删除' }).click();
  await toast('已删除').waitFor();
  await page.getByText('共 120 条 · 第 2 / 6 页').waitFor();
  await expectCount(page.locator('.nt-card-text').filter({ hasText: new RegExp(`^${title}$`) }), 0);
  await filters().getByRole('button', { name: '关注', exact: true }).click();
  await page.getByText('共 60 条 · 第 1 / 3 页').waitFor();
  await filters().getByRole('button', { name: '全部', exact: true }).click();
  await page.getByRole('button', { name: '清空已读' }).click();
  await page.getByRole('dialog', { name: '清空已读通知' }).getByRole('button', { name: '清空' }).click();
  await toast('已清空 119 条已读通知').waitFor();
  await page.locator('.nt-card').filter({ hasText: '新公告' }).waitFor();
  await shot('centre');

  await control('POST', '/invite', { email: DEMO.email, tenant_name: '汀岚科技' });
  await filters().getByRole('button', { name: '关注', exact: true }).click();
  await filters().getByRole('button', { name: '全部', exact: true }).click();
  const invite = page.locator('.nt-card').filter({ hasText: '邀请你加入「汀岚科技」' });
  await invite.waitFor();
  const reloaded = page.waitForEvent('load');
  await invite.getByRole('button', { name: '同意' }).click();
  await reloaded;
  await page.locator('.sidebar').waitFor();
});

await step('search: highlighted matches, a literal <b> in a name as text, and full text with its line', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/搜索/<b>报告.txt', content: '第一行\n这里写着季度总结\n' });
  await control('POST', '/files', { email: DEMO.email, path: '/搜索/季度报告.md', content: '# 季度报告\n' });
  await row('文档').waitFor();
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('报告');
  await row('<b>报告.txt').waitFor();
  await expectText(row('<b>报告.txt').locator('em.hl'), '报告');
  assert.equal(await row('<b>报告.txt').locator('b').count(), 0);
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('季度总结');
  const hit = page.locator('.sr-hit').filter({ hasText: '<b>报告.txt' });
  await hit.waitFor();
  await expectText(hit.locator('.sr-where'), '第2行');
  await shot('search');
});

await step('search: with full-text search failing the name hits still show', async () => {
  await control('POST', '/fail', { route: `${API}/search/content`, status: 500, code: 10900, message: '正文检索不可用', times: -1 });
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('季度报告');
  await row('季度报告.md').waitFor();
  assert.equal(await page.getByText('正文检索不可用').count(), 0);
  await control('DELETE', '/fail');
});

await step('search: when the first query is slow, only the last query’s results show', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/搜索/alpha-plan.txt', content: 'a' });
  await control('POST', '/files', { email: DEMO.email, path: '/搜索/beta-plan.txt', content: 'b' });
  await control('POST', '/fail', { route: `${API}/search/files?q=alpha*`, delay_ms: 1500 });
  const box = page.getByRole('searchbox', { name: '搜索文件名或正文' });
  await box.fill('alpha');
  await box.press('Enter');
  await box.fill('beta');
  await box.press('Enter');
  await row('beta-plan.txt').waitFor();
  // The slow reply has arrived by now and must not cover the newer one.
  const answered = async () => (await control('GET', `/log?path=${API}/search/files`)).list.some((e) => e.query.q === 'alpha' && e.status === 200);
  for (let i = 0; i < 100 && !(await answered()); i += 1) await page.waitForTimeout(50);
  assert.ok(await answered(), 'the slow query was answered');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await row('alpha-plan.txt').count(), 0);
  await box.press('Escape');
  await row('文档').waitFor();
});

await step('tags: create and colour a tag on a file, and find the file through the sidebar', async () => {
  await rowAction('季度数据.csv', '标签');
  const dialog = page.getByRole('dialog', { name: '标签' });
  await dialog.getByRole('button', { name: '新增标签' }).click();
  const create = page.getByRole('dialog', { name: '新建标签' });
  await create.getByLabel('标签文字').fill('财务');
  await create.getByRole('radio', { name: '#34C77B' }).click();
  await create.getByRole('button', { name: '添加' }).click();
  const chip = page.getByRole('dialog', { name: '标签' }).getByRole('button', { name: '财务 ×' });
  await chip.waitFor();
  assert.equal(await chip.evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(52, 199, 123)');
  await shot('tags-dialog');
  await page.getByRole('dialog', { name: '标签' }).getByRole('button', { name: '关闭' }).click();
  await sidebar().getByRole('button', { name: '我的标签' }).click();
  await page.getByRole('menuitem', { name: '财务', exact: true }).click();
  await row('季度数据.csv').waitFor();
  await shot('tag-view');
});

await step('tags: the 21st tag is refused, and a failed save restores the confirmed chips', async () => {
  const node = (await tree()).find((n) => n.path === '/季度数据.csv');
  const cookie = await cookieHeader();
  const tags = ['财务', ...Array.from({ length: 19 }, (_, i) => `标签${i + 1}`)];
  await fetch(`${cloud.origin}${API}/nodes/${node.id}/tags`, { method: 'POST', headers: { cookie, 'content-type': 'application/json' }, body: JSON.stringify({ tags }) });
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await rowAction('季度数据.csv', '标签');
  const dialog = page.getByRole('dialog', { name: '标签' });
  await dialog.getByRole('button', { name: '标签19 ×' }).waitFor();
  await dialog.getByRole('button', { name: '新增标签' }).click();
  await page.getByRole('dialog', { name: '新建标签' }).getByLabel('标签文字').fill('第二十一个');
  await page.getByRole('dialog', { name: '新建标签' }).getByRole('button', { name: '添加' }).click();
  await toast('最多 20 个标签').waitFor();
  await control('POST', '/fail', { route: `${API}/nodes/${node.id}/tags`, status: 500, code: 10900, message: '标签保存失败' });
  await page.getByRole('dialog', { name: '标签' }).getByRole('button', { name: '财务 ×' }).click();
  await toast('标签保存失败').waitFor();
  await page.getByRole('dialog', { name: '标签' }).getByRole('button', { name: '财务 ×' }).waitFor();
  await page.getByRole('dialog', { name: '标签' }).getByRole('button', { name: '关闭' }).click();
});

await step('trash: restoring five rows with two injected failures names both in one toast', async () => {
  const names = ['t1.txt', 't2.txt', 't3.txt', 't4.txt', 't5.txt'];
  for (const name of names) await control('POST', '/files', { email: DEMO.email, path: `/回收/${name}`, content: name });
  const cookie = await cookieHeader();
  const byName = Object.fromEntries((await tree()).filter((n) => n.path.startsWith('/回收/')).map((n) => [n.path.slice(4), n.id]));
  for (const name of names) await fetch(`${cloud.origin}${API}/nodes/${byName[name]}`, { method: 'DELETE', headers: { cookie } });
  for (const name of ['t2.txt', 't4.txt']) await control('POST', '/fail', { route: `${API}/nodes/${byName[name]}/restore`, status: 409, code: 10510, message: '名称冲突' });
  await sidebar().getByRole('button', { name: '回收站' }).click();
  for (const name of names) await row(name).locator('input[type="checkbox"]').check();
  await page.getByRole('button', { name: '恢复选中 (5)' }).click();
  // The list is newest deletion first, and the batch goes down the list.
  await toast('「t4.txt」名称冲突；「t2.txt」名称冲突').waitFor();
  await page.getByRole('button', { name: '恢复选中 (2)' }).waitFor();
  await shot('trash');
  assert.equal(await toast('已恢复').count(), 0);
  const after = await tree();
  for (const name of ['t1.txt', 't3.txt', 't5.txt']) assert.equal(after.find((n) => n.path === `/回收/${name}`).trashed, false);
});

await step('versions: restoring v1 grows the list; a version downloads as name(v3).ext with its bytes', async () => {
  for (const text of ['第一版', '第二版', '第三版', '第四版']) await control('POST', '/files', { email: DEMO.email, path: '/版本/demo.txt', content: text, version: true });
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await row('版本').dblclick();
  await rowAction('demo.txt', '历史版本');
  const drawer = page.getByRole('dialog', { name: '历史版本' });
  await drawer.getByText(/^v4 · /).waitFor();
  await expectCount(drawer.locator('.vr-row:not(.current)'), 3);
  await drawer.locator('.vr-row').filter({ hasText: /^v1/ }).getByRole('button', { name: '恢复' }).click();
  await page.getByRole('dialog', { name: '恢复版本 v1' }).getByRole('button', { name: '恢复' }).click();
  await toast('已恢复，当前内容已另存为一个新版本').waitFor();
  await drawer.getByText(/^v5 · /).waitFor();
  await expectCount(drawer.locator('.vr-row:not(.current)'), 4);
  await shot('versions');
  const [download] = await Promise.all([page.waitForEvent('download'), drawer.locator('.vr-row').filter({ hasText: /^v3/ }).getByRole('button', { name: '下载' }).click()]);
  assert.equal(download.suggestedFilename(), 'demo(v3).txt');
  assert.equal(readFileSync(await download.path(), 'utf8'), '第三版');
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
