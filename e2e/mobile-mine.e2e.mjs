// The phone's 我的 tab and comment thread in headless Chromium against the fake cloud service: a
// 3 MiB picture refused and a small one taken, binding an address with the code from the fake
// mailbox while the resend countdown runs under a controlled clock, the merge preview of an
// address that owns a personal drive, and a comment whose "@" opens the people picker and whose
// request carries the mention, while 2,001 characters send nothing.
/* global location -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute } from './support/expect.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { fakeControl } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });

// 小林 signs in with an address the test then takes away: an account without one, as an IM
// account starts. 孤岛 owns a personal drive under the address 小林 will bind.
const KOBAYASHI = { email: 'kobayashi@harbex.test', password: 'kobayashi2024' };
const SOLO = 'solo@harbex.test';
await fakeControl(cloud, 'POST', '/users', { ...KOBAYASHI, name: '小林' });
await fakeControl(cloud, 'POST', '/users', { email: SOLO, password: 'solo2024x', name: '孤岛', has_org: false });
await fakeControl(cloud, 'POST', '/files', { email: SOLO, path: '旅行/照片.jpg', size: 4096 });
await fakeControl(cloud, 'POST', '/files', { email: SOLO, path: '笔记.txt', content: '旧笔记' });

const requests = async (method, path) => (await fakeControl(cloud, 'GET', `/log?path=/harbex/api/v1${path}`)).list.filter((e) => e.method === method);

const { step, finish } = stepper();
const browser = await launchChromium();
let errors = [];
const { page } = await openPhone(browser, cloud, {
  account: KOBAYASHI,
  beforeOpen: async (opening) => {
    await fakeControl(cloud, 'PATCH', '/users', { email: KOBAYASHI.email, new_email: '' });
    errors = pageErrors(opening);
  },
});
const toast = page.locator('.m-toast');
const sheet = page.getByRole('dialog', { name: '绑定邮箱' });

await step('the 我的 tab shows the account without an address', async () => {
  await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: '我的' }).click();
  const card = page.getByRole('region', { name: '账号' });
  await card.getByText('小林').waitFor();
  await card.getByText('未绑定邮箱').waitFor();
  await page.getByText('回收站和历史版本计入占用').waitFor();
  await page.screenshot({ path: join(artifacts, 'mobile-mine-pane.png') });
});

await step('a 3 MiB picture is refused before anything is sent; a small one becomes the avatar', async () => {
  const input = page.getByTestId('m-avatar-input');
  await input.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(3 * 1024 * 1024) });
  await toast.filter({ hasText: '头像不能超过 2MB' }).waitFor();
  assert.equal((await requests('POST', '/auth/me/avatar')).length, 0);
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
  await input.setInputFiles({ name: 'face.png', mimeType: 'image/png', buffer: png });
  await toast.filter({ hasText: '头像已更新' }).waitFor();
  const avatar = page.getByRole('region', { name: '账号' }).locator('img.m-avatar');
  await avatar.waitFor();
  await expectAttribute(avatar, 'src', /\/harbex\/api\/v1\/avatars\/\d+\?v=1$/);
  await eventually(async () => assert.ok(await avatar.evaluate((img) => img.complete && img.naturalWidth === 1), 'the stored picture loads back'));
});

await step('the code is sent; the resend link counts down under the controlled clock', async () => {
  await page.getByRole('button', { name: '未绑定' }).first().click();
  await sheet.getByText('先验证邮箱，再设置登录密码。').waitFor();
  const send = sheet.getByRole('button', { name: '发送验证码' });
  await sheet.getByLabel('邮箱').fill('solo@harbex');
  await eventually(async () => assert.equal(await send.isDisabled(), true, 'no dot after the at sign'));
  await sheet.getByLabel('邮箱').fill(SOLO);
  // Only the countdown runs under the controlled clock.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  await send.click();
  await sheet.getByText(`验证码已发送至 ${SOLO}`).waitFor();
  await sheet.getByRole('button', { name: '60s 后可重新发送' }).waitFor();
  await page.clock.runFor(1000);
  await sheet.getByRole('button', { name: '59s 后可重新发送' }).waitFor();
  await page.clock.runFor(20_000);
  await sheet.getByRole('button', { name: '39s 后可重新发送' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'mobile-mine-bind-sheet.png') });
  await page.clock.runFor(39_000);
  const resend = sheet.getByRole('button', { name: '重新发送' });
  await resend.waitFor();
  await eventually(async () => assert.equal(await resend.isDisabled(), false));
  await page.clock.resume();
});

await step('binding the address of a personal drive opens 个人盘内容; 返回 keeps the sheet; 确认并入 binds', async () => {
  const mail = await fakeControl(cloud, 'GET', `/mail?email=${encodeURIComponent(SOLO)}`);
  const code = mail.list.at(-1).code;
  await sheet.getByLabel('验证码第 1 位').fill(code);
  await sheet.getByLabel('登录密码').fill('merged2024');
  await sheet.getByLabel('确认密码').fill('merged2024');
  await sheet.getByRole('button', { name: '完成' }).click();
  const merge = page.getByRole('dialog', { name: '个人盘内容' });
  await merge.getByText('3 项 · 4 KB').waitFor();
  await merge.getByText('旅行/照片.jpg', { exact: false }).waitFor();
  await page.screenshot({ path: join(artifacts, 'mobile-mine-merge.png') });
  await merge.getByRole('button', { name: '返回' }).click();
  await sheet.getByText('个人盘有 3 项内容，再次查看').waitFor();
  await sheet.getByRole('button', { name: '查看个人盘' }).click();
  await merge.getByRole('button', { name: '确认并入' }).click();
  await toast.filter({ hasText: '邮箱已绑定' }).waitFor();
  await sheet.waitFor({ state: 'detached' });
  const card = page.getByRole('region', { name: '账号' });
  await card.getByText(SOLO).waitFor();
  await card.getByText('已验证').waitFor();
  const binds = await requests('POST', '/auth/email/bind');
  assert.deepEqual(
    binds.map((b) => b.body.confirm ?? false),
    [false, true],
  );
  const tree = await fakeControl(cloud, 'GET', `/tree?email=${encodeURIComponent(SOLO)}`);
  assert.ok(tree.list.some((n) => n.path === '/旅行/照片.jpg'), 'the personal drive came along');
  await page.getByRole('switch', { name: '评论与 @ 我时通知' }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(artifacts, 'mobile-mine-settings.png') });
});

// A file of the account, with one comment to open it by its link.
const seeded = await fakeControl(cloud, 'POST', '/files', { email: SOLO, path: '方案.md', content: '# 方案' });
const lilei = (await fakeControl(cloud, 'PATCH', '/users', { email: 'lilei@harbex.test' })).id;
// Only someone who can open the file may be mentioned on it.
await fakeControl(cloud, 'POST', '/grant', { email: 'lilei@harbex.test', node_id: seeded.id, perm: 1 });
const editor = page.getByRole('textbox', { name: '评论内容' });

await step('a "#/comment/" link opens the thread; "@" after a space opens the picker; the request carries the mention', async () => {
  const first = await page.evaluate(
    async ([id]) => (await (await fetch(`/harbex/api/v1/nodes/${id}/comments`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ content: '先看第一节' }) })).json()).data,
    [seeded.id],
  );
  await page.evaluate(([node, comment]) => (location.hash = `#/comment/${node}/${comment}`), [seeded.id, first.id]);
  await page.getByText('评论 1').waitFor();
  await page.locator(`[data-comment-id="${first.id}"]`).waitFor();
  await editor.click();
  await editor.pressSequentially('mail@');
  assert.equal(await page.getByText('选择要@的成员').count(), 0, 'an at sign after a letter is no mention');
  await editor.fill('');
  await editor.pressSequentially('请 @');
  await page.getByText('选择要@的成员').waitFor();
  await page.getByPlaceholder('搜索姓名或邮箱').fill('李雷');
  await page.getByRole('treeitem').filter({ hasText: '李雷' }).getByRole('button', { name: '选择' }).click();
  await page.screenshot({ path: join(artifacts, 'mobile-mine-mention-picker.png') });
  await page.getByRole('button', { name: '确定' }).click();
  await editor.waitFor();
  await eventually(async () => assert.equal(await editor.inputValue(), '请 @李雷 '));
  await editor.pressSequentially('看一下');
  await page.getByRole('button', { name: '发送', exact: true }).click();
  await page.getByText('请 @李雷 看一下').waitFor();
  const posts = await requests('POST', `/nodes/${seeded.id}/comments`);
  assert.deepEqual(posts.at(-1).body, { content: '请 @李雷 看一下', mentions: [lilei] });
  await page.screenshot({ path: join(artifacts, 'mobile-mine-comments.png') });
});

await step('2,001 characters send nothing', async () => {
  const before = (await requests('POST', `/nodes/${seeded.id}/comments`)).length;
  await editor.fill('字'.repeat(2001));
  await page.getByRole('button', { name: '发送', exact: true }).click();
  await toast.filter({ hasText: '评论不超过 2000 字' }).waitFor();
  assert.equal((await requests('POST', `/nodes/${seeded.id}/comments`)).length, before);
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
