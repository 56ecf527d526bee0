// Sharing in headless Chromium against the fake cloud service: a public link with a password
// opened by a second, signed-out browser (wrong and right password, preview, download bytes, a
// reload that stays unlocked) and the owner's access record; an internal share through the
// organisation picker (a nested department and a colleague found by e-mail) whose receiver's
// count rises in real time, opened from the inbox and saved with a name-conflict choice; the
// clipboard offer once and never after "不再提示"; revoke, restore, renew and edit.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount } from './support/expect.mjs';
import { png } from './support/previewFiles.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };
const PICTURE = png(48, 30);
const shot = (page, name) => page.screenshot({ path: join(artifacts, `web-shares-${name}.png`) });

await control('POST', '/files', { email: DEMO.email, path: '/分享/季度图表.png', content_base64: PICTURE.toString('base64') });
await control('POST', '/files', { email: DEMO.email, path: '/分享/资料/说明.txt', content: '部门资料说明' });
await control('POST', '/files', { email: DEMO.email, path: '/分享/备忘一.txt', content: '一' });
await control('POST', '/files', { email: DEMO.email, path: '/分享/备忘二.txt', content: '二' });

const { step, finish } = stepper();
const browser = await launchChromium();
const origin = `${cloud.origin}`;
const owner = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
await owner.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
const page = await owner.newPage();
const errors = pageErrors(page);

const toastOn = (p, text) => p.locator('.toast').filter({ hasText: text }).first();
const rowOn = (p, name) => p.locator('[data-node-id]').filter({ hasText: name }).first();
const row = (name) => rowOn(page, name);
const sidebar = (p, name) => p.locator('.sidebar').getByRole('button', { name });

async function signIn(p, { email, password }) {
  await p.goto(`${cloud.origin}/harbex/`);
  await p.getByLabel('邮箱').fill(email);
  await p.locator('input[autocomplete="current-password"]').fill(password);
  await p.getByRole('button', { name: '登录', exact: true }).click();
  await p.locator('.sidebar').waitFor({ timeout: 15000 });
  await p.locator('.chip.rt.on').waitFor({ timeout: 15000 });
}

async function shareDialogFor(name) {
  await row(name).hover();
  await row(name).getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '分享' }).click();
  return page.getByRole('dialog', { name: '分享' });
}

let publicLink = '';

await step('the owner creates a public link with a password; "复制" puts it on the clipboard', async () => {
  await signIn(page, DEMO);
  await row('分享').dblclick();
  await row('季度图表.png').waitFor();
  const dialog = await shareDialogFor('季度图表.png');
  await dialog.getByPlaceholder('可不填', { exact: true }).fill('abcd1234');
  await shot(page, 'dialog');
  await dialog.getByRole('button', { name: '创建链接' }).click();
  await toastOn(page, '分享已创建').waitFor();
  publicLink = await eventually(async () => {
    const shown = await dialog.getByLabel('分享链接').inputValue();
    assert.match(shown, /\/harbex\/#\/s\/[a-z2-7]{26}$/);
    return shown;
  });
  await dialog.getByText('abcd1234').waitFor();
  await dialog.getByRole('button', { name: '复制' }).click();
  await toastOn(page, '链接已复制').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), publicLink);
  await shot(page, 'result');
  await dialog.getByRole('button', { name: '完成' }).click();
});

const visitorContext = await browser.newContext({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
const visitor = await visitorContext.newPage();
const visitorErrors = pageErrors(visitor);

await step('a signed-out browser sees the lock stage; a wrong password is refused', async () => {
  await visitor.goto(publicLink);
  await visitor.getByRole('heading', { name: '提取后即可查看' }).waitFor({ timeout: 15000 });
  await visitor.getByRole('heading', { name: '季度图表.png' }).waitFor();
  await visitor.locator('.sa-sharer-name', { hasText: '演示用户' }).waitFor();
  assert.equal(await visitor.locator('.sa-preview img').count(), 0, 'no preview before the password');
  assert.equal(await visitor.getByRole('button', { name: '下载' }).count(), 0);
  await shot(visitor, 'locked');
  await visitor.getByPlaceholder('请输入提取密码').fill('wrong99');
  await visitor.getByRole('button', { name: '提取文件' }).click();
  await visitor.locator('.toast.toast-err').first().waitFor();
  await visitor.getByRole('heading', { name: '提取后即可查看' }).waitFor();
});

await step('the right password shows the preview; the download has the stored bytes', async () => {
  await visitor.getByPlaceholder('请输入提取密码').fill('abcd1234');
  await visitor.getByRole('button', { name: '提取文件' }).click();
  await visitor.locator('.sa-preview:not(.pending) img').waitFor({ timeout: 10000 });
  await shot(visitor, 'unlocked');
  const [download] = await Promise.all([visitor.waitForEvent('download'), visitor.getByRole('button', { name: '下载', exact: true }).click()]);
  assert.deepEqual(readFileSync(await download.path()), PICTURE);
});

await step('a reload of the same tab keeps the share unlocked', async () => {
  await visitor.reload();
  await visitor.locator('.sa-preview:not(.pending) img').waitFor({ timeout: 15000 });
  assert.equal(await visitor.getByRole('heading', { name: '提取后即可查看' }).count(), 0);
});

await step('the owner\'s access record shows the opening and the download', async () => {
  await sidebar(page, '资源分享').click();
  // Entering the shares looks at the clipboard: the link copied above is offered, once.
  const offered = page.getByRole('dialog', { name: '打开分享' });
  await offered.getByText(publicLink).waitFor({ timeout: 10000 });
  await offered.getByRole('button', { name: '取消' }).click();
  const shareRow = page.locator('tr[data-share-id]').filter({ hasText: '季度图表.png' });
  await shareRow.getByRole('button', { name: '访问记录' }).click();
  const log = page.getByRole('dialog', { name: '访问记录 · 季度图表.png' });
  await log.locator('.share-log-row').first().waitFor();
  await eventually(async () => {
    const figures = await log.locator('.share-figures > div').allTextContents();
    assert.ok(Number.parseInt(figures[0], 10) >= 1, figures.join('|'));
    assert.equal(figures[1], '1下载');
    const actions = await log.locator('.share-log-action').allTextContents();
    assert.ok(actions.includes('打开') && actions.includes('下载'), actions.join('|'));
  });
  assert.ok((await log.locator('.share-log-who').allTextContents()).every((w) => w === '匿名访客'));
  await shot(page, 'access-log');
  await log.getByRole('button', { name: '关闭' }).click();
});

const colleagueContext = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const colleague = await colleagueContext.newPage();
const colleagueErrors = pageErrors(colleague);
const badge = colleague.locator('.sidebar').getByRole('button', { name: /资源分享/ }).locator('.badge');

await step('an internal share through the organisation picker: a nested department and a colleague by e-mail', async () => {
  await signIn(colleague, LILEI);
  // The receiver already holds a file of the same name: saving asks how to resolve it. (Made once
  // the receiver is connected: the realtime client waits out a gap in the user's event numbers.)
  await control('POST', '/files', { email: LILEI.email, path: '/说明.txt', content: '我自己的说明' });
  assert.equal(await badge.count(), 0, 'no unread shares yet');
  await sidebar(page, '我的文件').click();
  await row('分享').dblclick();
  await row('资料').waitFor();
  const dialog = await shareDialogFor('资料');
  await dialog.getByRole('radio', { name: '企业内' }).click();
  await dialog.getByRole('radio', { name: '指定范围' }).click();
  const picker = page.getByRole('dialog', { name: '选择成员' });
  await picker.getByRole('treeitem').filter({ hasText: '汀岚科技' }).first().waitFor();
  const product = picker.getByRole('treeitem').filter({ hasText: '产品部' }).first();
  await product.getByRole('button', { name: '展开' }).click();
  await picker.getByRole('treeitem').filter({ hasText: '设计组' }).first().getByRole('checkbox').check();
  await picker.getByRole('searchbox').fill('lilei@harbex.test');
  const hit = picker.getByRole('listitem').filter({ hasText: '李雷' });
  await hit.waitFor();
  await shot(page, 'org-picker');
  await hit.getByRole('checkbox').check();
  await picker.getByText('已选 1 人、1 个部门').waitFor();
  await picker.getByRole('button', { name: '确定' }).click();
  await dialog.getByRole('button', { name: '设计组 ×' }).waitFor();
  await dialog.getByRole('button', { name: '李雷 ×' }).waitFor();
  await dialog.getByRole('button', { name: '创建链接' }).click();
  await toastOn(page, '已共享给选定范围').waitFor();
  await dialog.getByText('仅企业内选定范围可以打开。').waitFor();
  await dialog.getByRole('button', { name: '完成' }).click();
});

await step('the colleague\'s unread count rises in real time', async () => {
  await badge.filter({ hasText: '1' }).waitFor({ timeout: 10000 });
});

await step('the inbox opens the share in the embedded screen; saving resolves a name conflict', async () => {
  await sidebar(colleague, '资源分享').click();
  await colleague.getByRole('tab', { name: /我收到的/ }).click();
  const item = colleague.locator('tr[data-share-id]').filter({ hasText: '资料' });
  await item.waitFor();
  await shot(colleague, 'inbox');
  await item.click();
  const screen = colleague.locator('.share-access.embedded');
  await screen.getByRole('heading', { name: '资料' }).waitFor();
  const file = screen.locator('tr[data-node-id]').filter({ hasText: '说明.txt' });
  await file.click();
  await screen.getByRole('button', { name: '保存选中的文件' }).click();
  const saveAs = colleague.getByRole('dialog', { name: '另存为「说明.txt」' });
  await saveAs.getByRole('button', { name: '保存到此处' }).click();
  const conflict = colleague.getByRole('dialog', { name: '发现同名文件' });
  await conflict.waitFor();
  await shot(colleague, 'embedded-conflict');
  await conflict.getByRole('button', { name: '名称 +1' }).click();
  await toastOn(colleague, '已保存到我的文件').waitFor();
  const saved = (await fakeTree(cloud, LILEI.email)).filter((n) => !n.trashed && /\/说明.*\.txt$/.test(n.path));
  assert.equal(saved.length, 2, JSON.stringify(saved));
  const copy = saved.find((n) => n.path !== '/说明.txt');
  const original = saved.find((n) => n.path === '/说明.txt');
  assert.equal(Buffer.from(await (await fetch(`${cloud.origin}/__fake/content/${copy.id}`)).arrayBuffer()).toString(), '部门资料说明');
  assert.equal(Buffer.from(await (await fetch(`${cloud.origin}/__fake/content/${original.id}`)).arrayBuffer()).toString(), '我自己的说明');
  await screen.getByRole('button', { name: '返回' }).click();
  await colleague.getByRole('tab', { name: /我收到的/ }).waitFor();
});

await step('a share link in the address at sign-in is offered, its password asked, and the address cleared', async () => {
  await colleague.goto(publicLink);
  const offered = colleague.getByRole('dialog', { name: '打开分享' });
  await offered.getByText('演示用户 分享的文件：季度图表.png').waitFor({ timeout: 15000 });
  assert.equal(new URL(colleague.url()).hash, '', 'the address forgets the link once it is offered');
  await offered.getByRole('button', { name: '查看' }).click();
  await offered.getByText('请输入提取密码').waitFor();
  await offered.getByPlaceholder('请输入提取密码').fill('abcd1234');
  await offered.getByRole('button', { name: '查看' }).click();
  const screen = colleague.locator('.share-access.embedded');
  await screen.locator('.sa-preview:not(.pending) img').waitFor({ timeout: 10000 });
  await colleague.getByRole('tab', { name: /我收到的/ }).count().then((n) => assert.equal(n, 0));
  await shot(colleague, 'embedded-offer');
  await screen.getByRole('button', { name: '返回' }).click();
  await colleague.getByRole('tab', { name: /我收到的/, selected: true }).waitFor();
});

async function copyNewLink(name) {
  await sidebar(page, '我的文件').click();
  await row('分享').dblclick();
  const dialog = await shareDialogFor(name);
  await dialog.getByRole('button', { name: '创建链接' }).click();
  await dialog.getByRole('button', { name: '复制' }).click();
  await toastOn(page, '链接已复制').waitFor();
  const link = await dialog.getByLabel('分享链接').inputValue();
  await dialog.getByRole('button', { name: '完成' }).click();
  return link;
}
const offer = page.getByRole('dialog', { name: '打开分享' });
const enterShares = async () => {
  await sidebar(page, '资源分享').click();
  await page.getByRole('tab', { name: '我分享的' }).waitFor();
};

await step('a copied link is offered once', async () => {
  const link = await copyNewLink('备忘一.txt');
  await enterShares();
  await offer.waitFor({ timeout: 10000 });
  await offer.getByText(link).waitFor();
  await offer.getByText('演示用户 分享的文件：备忘一.txt').waitFor();
  await shot(page, 'offer');
  await offer.getByRole('button', { name: '取消' }).click();
  await sidebar(page, '我的文件').click();
  await enterShares();
  await page.locator('tr[data-share-id]').first().waitFor();
  assert.equal(await offer.count(), 0, 'the same link is not offered twice');
});

await step('after "不再提示" no copied link is offered again', async () => {
  await copyNewLink('备忘二.txt');
  await enterShares();
  await offer.waitFor({ timeout: 10000 });
  await offer.getByRole('switch', { name: '不再提示' }).click();
  await offer.getByRole('button', { name: '取消' }).click();
  await eventually(async () => assert.equal(await page.evaluate(() => localStorage.getItem('harbex.share.clipboard.mute')), '1'));
  await copyNewLink('季度图表.png');
  await enterShares();
  await page.locator('tr[data-share-id]').first().waitFor();
  assert.equal(await offer.count(), 0);
});

const publicRow = () => page.locator('tr[data-share-id]').filter({ hasText: '季度图表.png' }).filter({ has: page.locator('.lock') });
const menuOf = async (label) => {
  await publicRow().getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: label }).click();
};

await step('a revoked link\'s page says it cannot be opened; restoring opens it again', async () => {
  await menuOf('撤销');
  await page.getByRole('dialog', { name: '撤销分享' }).getByRole('button', { name: '确定' }).click();
  await toastOn(page, '已撤销').waitFor();
  await publicRow().getByText('已撤销').waitFor();
  await expectCount(publicRow().getByRole('button', { name: '编辑' }), 0);
  await visitor.reload();
  await visitor.getByRole('heading', { name: '无法打开这个分享' }).waitFor({ timeout: 15000 });
  await shot(visitor, 'revoked');
  await menuOf('恢复');
  await toastOn(page, '已恢复').waitFor();
  await publicRow().getByText('生效中').waitFor();
  await visitor.getByRole('button', { name: '重试' }).click();
  await visitor.locator('.sa-preview:not(.pending) img').waitFor({ timeout: 10000 });
});

await step('renewing and editing change the share on the service', async () => {
  await menuOf('续期 7 天');
  await toastOn(page, '已续期 7 天').waitFor();
  await publicRow().getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '修改分享' });
  await edit.getByRole('checkbox', { name: '允许下载' }).uncheck();
  await edit.getByRole('button', { name: '保存' }).click();
  await toastOn(page, '分享已更新').waitFor();
  await publicRow().getByText('仅预览').waitFor();
  await shot(page, 'sent');
  await visitor.reload();
  await visitor.getByText('仅可在线查看，不能下载').waitFor({ timeout: 15000 });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual([...errors, ...visitorErrors, ...colleagueErrors], []);
});

await browser.close();
await cloud.close();
process.exit(finish());
