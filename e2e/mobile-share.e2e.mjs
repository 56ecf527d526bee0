// Sharing on a phone in headless Chromium: a public link with a password made from the files
// pane's swipe action and copied; the link opened in a fresh context without a session (the
// password form, the download, and a reload in the same tab that does not ask again); and an
// internal share to a colleague, chosen in the organisation picker, raising the badge on their
// 常用 tab while their phone is open.
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeTree, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-share-${name}.png`) });
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };
const PASSWORD = '8899';

const tabBar = (page) => page.getByRole('navigation', { name: '主导航' });
const tab = (page, name) => tabBar(page).getByRole('button', { name, exact: true });
// The badge's number joins the tab's accessible name, so the tab is found by its label and the
// badge by its number.
const homeTab = (page) => tabBar(page).getByRole('button').filter({ hasText: '常用' });
const row = (page, name) => page.locator('.m-row[data-node-id]').filter({ hasText: name }).first();

const asDemo = serviceAs(cloud);
const asLilei = serviceAs(cloud, LILEI);

/** The demo account's phone on 个人空间, with the share form of `name` open. */
async function shareFormOf(page, touch, name) {
  await tab(page, '个人空间').click();
  await row(page, name).waitFor({ timeout: 15000 });
  await touch.swipeLeft(row(page, name));
  await row(page, name).getByRole('button', { name: '分享' }).click();
  await page.getByRole('radiogroup', { name: '分享范围' }).waitFor();
}

const demo = await openPhone(browser, cloud, { permissions: ['clipboard-read', 'clipboard-write'] });
const demoErrors = pageErrors(demo.page);
let link = '';

await step('a public link with a password, made from the swipe action and copied', async () => {
  const { page, touch } = demo;
  await shareFormOf(page, touch, '季度数据.csv');
  await page.getByLabel('提取密码').fill(PASSWORD);
  await page.getByRole('button', { name: '创建链接' }).click();
  await page.getByRole('button', { name: '完成' }).waitFor();
  link = await eventually(async () => {
    const shown = await page.locator('.m-share-link').innerText();
    assert.match(shown, /\/harbex\/#\/s\/[a-z2-7]{26}$/);
    return shown;
  });
  await page.locator('.m-share-line').filter({ hasText: PASSWORD }).waitFor();
  await page.getByRole('button', { name: '复制链接' }).click();
  await page.locator('.m-toast').filter({ hasText: '链接已复制' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await shot(page, 'created');
  await page.getByRole('button', { name: '完成' }).click();
  await tabBar(page).waitFor();
});

await step('opened without a session: the password form, the download, and a reload that does not ask again', async () => {
  const { context: fresh, page } = await openPhone(browser, cloud, { signedIn: false, path: new URL(link).pathname + new URL(link).hash });
  const errors = pageErrors(page, { ignore: (text) => /401/.test(text) });
  await page.getByText('需要提取密码才能查看。').waitFor({ timeout: 15000 });
  assert.equal(await page.getByRole('button', { name: '下载' }).count(), 0);
  await shot(page, 'password');
  await page.getByLabel('提取密码').fill('0000');
  await page.getByRole('button', { name: '验证' }).click();
  await page.locator('.m-pub-toast').waitFor();
  await page.getByLabel('提取密码').fill(PASSWORD);
  await page.getByRole('button', { name: '验证' }).click();
  const download = page.getByRole('button', { name: '下载' });
  await download.waitFor();
  // The refusal of the wrong password went with it.
  await page.locator('.m-pub-toast').waitFor({ state: 'detached' });
  // The attachment address opens outside the page, where the browser saves it.
  const fetched = fresh.waitForEvent('response', (r) => r.url().includes('/storage/') && r.url().includes(encodeURIComponent('季度数据.csv')));
  await download.click();
  const reply = await fetched;
  assert.equal(reply.status(), 200);
  // Read from the reply as it arrived: the tab the address opened in may already be gone.
  assert.match(reply.headers()['content-disposition'] ?? '', /attachment/);
  await shot(page, 'unlocked');
  await page.reload();
  await download.waitFor({ timeout: 15000 });
  assert.equal(await page.getByText('需要提取密码才能查看。').count(), 0, 'the reload asked for the password again');
  const stats = await asDemo('GET', '/shares?page=1&page_size=50');
  const made = stats.list.find((s) => link.endsWith(s.token));
  const log = await asDemo('GET', `/shares/${made.id}/stats`);
  assert.ok(log.downloads >= 1, `downloads on the service: ${log.downloads}`);
  assert.deepEqual(errors, []);
  await fresh.close();
});

await step('the system back from a file inside a shared folder returns to the folder, then leaves the page', async () => {
  const folder = (await fakeTree(cloud, DEMO.email)).find((n) => n.path === '/文档');
  const made = await asDemo('POST', '/shares', { node_id: folder.id, perm: 5, allow_download: true, internal_only: false });
  // A page the visitor came from, so that leaving the share page has somewhere to go.
  const { context: fresh, page } = await openPhone(browser, cloud, { signedIn: false, path: '/__fake/health' });
  await page.goto(`${cloud.origin}/harbex/#/s/${made.token}`);
  const file = page.locator('.m-pub-row').filter({ hasText: '项目计划.md' });
  await file.click({ timeout: 15000 });
  await page.locator('.m-pub-head').getByRole('button', { name: '返回' }).waitFor();
  await page.goBack();
  await file.waitFor();
  assert.ok(page.url().includes(`#/s/${made.token}`), `the share page left for ${page.url()}`);
  await page.goBack();
  await page.waitForURL((url) => url.pathname === '/__fake/health');
  await fresh.close();
});

await step('an internal share to a colleague raises the badge on their 常用 tab', async () => {
  const colleague = await openPhone(browser, cloud, { account: LILEI });
  await tabBar(colleague.page).waitFor({ timeout: 15000 });
  assert.equal(await homeTab(colleague.page).innerText(), '常用');
  const before = (await asLilei('GET', '/shares/inbox?page=1&page_size=1')).unread_count;

  const { page, touch } = demo;
  await shareFormOf(page, touch, '欢迎使用汀岚云盘.txt');
  await page.getByRole('radio', { name: '企业内' }).click();
  await page.getByRole('radio', { name: /指定范围/ }).click();
  await page.getByPlaceholder('搜索部门、姓名或邮箱').fill('李雷');
  await page.locator('.m-pick-main').filter({ hasText: '李雷' }).first().click();
  await page.getByRole('button', { name: '确定' }).click();
  await page.locator('.m-chip').filter({ hasText: '李雷' }).waitFor();
  await page.getByRole('button', { name: '创建链接' }).click();
  await page.getByText('仅企业内选定范围可以打开。').waitFor();

  const after = (await asLilei('GET', '/shares/inbox?page=1&page_size=1')).unread_count;
  assert.equal(after, before + 1);
  await homeTab(colleague.page).getByText(String(after), { exact: true }).waitFor({ timeout: 15000 });
  await shot(colleague.page, 'colleague-badge');
  await colleague.context.close();
});

assert.deepEqual(demoErrors, []);
await demo.context.close();
await browser.close();
await cloud.close();
process.exit(finish());
