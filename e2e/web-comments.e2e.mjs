// Comments in headless Chromium against the fake cloud service: the thread opened from a file's
// comment button in a team space, a typed "@" opening the organisation picker, two people picked
// and both mentioned and notified, a reply to a reply, deleting, the length limit, and a
// "#/comment/{node}/{comment}" link that scrolls to and marks its comment.
/* global document, location -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { COLLEAGUE_PASSWORD } from '../testing/fake-cloud/src/seed.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute, expectCount, expectTexts } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });

async function api(token, method, path, body) {
  const res = await fetch(`${cloud.origin}/harbex/api/v1${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (json.code !== 0) throw new Error(`${method} ${path}: ${json.message}`);
  return json.data;
}
const signIn = async (email, password) => {
  const res = await fetch(`${cloud.origin}/harbex/api/v1/auth/email/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password }) });
  const token = (await res.json()).data.access_token;
  return { token, id: (await api(token, 'GET', '/auth/me')).id };
};

// 产品团队 gets 李雷 as an editor and 韩梅梅 as a viewer; 李雷 writes a long thread on 需求说明.md.
const demo = await signIn(DEMO.email, DEMO.password);
const lilei = await signIn('lilei@harbex.test', COLLEAGUE_PASSWORD);
const han = await signIn('hanmeimei@harbex.test', COLLEAGUE_PASSWORD);
const space = (await api(demo.token, 'GET', '/spaces')).list.find((s) => s.name === '产品团队');
await api(demo.token, 'POST', `/spaces/${space.id}/members`, { user_ids: [lilei.id], role: 2 });
await api(demo.token, 'POST', `/spaces/${space.id}/members`, { user_ids: [han.id], role: 3 });
const file = (await api(demo.token, 'GET', `/nodes/${space.root_node_id}/children`)).list.find((n) => n.name === '需求说明.md');
const oldest = await api(lilei.token, 'POST', `/nodes/${file.id}/comments`, { content: '最早的一条：请看第三节' });
const answered = await api(lilei.token, 'POST', `/nodes/${file.id}/comments`, { content: '第二节要改' });
const nested = await api(lilei.token, 'POST', `/nodes/${file.id}/comments`, { content: '我先补一句', parent_id: answered.id });
for (let i = 1; i <= 24; i += 1) await api(lilei.token, 'POST', `/nodes/${file.id}/comments`, { content: `第 ${i} 条意见` });

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);
const dialog = page.getByRole('dialog', { name: `评论 · ${file.name}` });
const editor = dialog.getByRole('textbox', { name: '评论内容' });
const item = (text) => dialog.locator('.comment-item').filter({ hasText: text }).first();

await step('signing in and opening the comments of a team-space file from its row', async () => {
  await signInWeb(page, cloud);
  await page.locator('.sidebar').getByRole('button', { name: '团队空间' }).click();
  await page.getByRole('listitem').filter({ hasText: '产品团队' }).getByRole('button', { name: '进入' }).click();
  const row = page.locator('[data-node-id]').filter({ hasText: file.name }).first();
  await row.getByRole('button', { name: '评论 27' }).click();
  await item('第 24 条意见').waitFor();
  await expectCount(dialog.locator('.comment-thread'), 26);
});

await step('a typed "@" opens the picker; two people picked are inserted, mentioned and notified', async () => {
  await editor.click();
  await editor.pressSequentially('请 @');
  const picker = page.getByRole('dialog', { name: '选择要@的成员' });
  await picker.waitFor();
  for (const name of ['李雷', '韩梅梅']) {
    await picker.getByRole('searchbox').fill(name);
    await picker.getByRole('treeitem').filter({ hasText: name }).locator('input[type="checkbox"]').check();
  }
  await picker.getByRole('button', { name: '确定' }).click();
  await picker.waitFor({ state: 'detached' });
  await eventually(async () => assert.equal(await editor.inputValue(), '请 @李雷 @韩梅梅 '));
  await eventually(async () => assert.deepEqual(await editor.evaluate((el) => [document.activeElement === el, el.selectionStart]), [true, '请 @李雷 @韩梅梅 '.length]));
  await editor.pressSequentially('看一下第三节');
  await page.screenshot({ path: join(artifacts, 'web-comments-mention.png') });
  await dialog.getByRole('button', { name: '发送' }).click();
  await item('请 @李雷 @韩梅梅 看一下第三节').waitFor();
  await item('请 @李雷 @韩梅梅 看一下第三节').locator('.comment-mentioned', { hasText: '提到 李雷、韩梅梅' }).waitFor();
  await expectCount(item('请 @李雷 @韩梅梅 看一下第三节').locator('.comment-mention'), 2);

  const top = (await api(demo.token, 'GET', `/nodes/${file.id}/comments?page=1&page_size=50`)).list[0];
  assert.deepEqual([...top.mentions].sort(), [lilei.id, han.id].sort());
  for (const who of [lilei, han]) {
    const notes = (await api(who.token, 'GET', '/notifications?page=1&page_size=50')).list.filter((n) => n.comment_id === top.id);
    assert.equal(notes.length, 1, 'one notification each');
    assert.equal(notes[0].node_id, file.id);
  }
});

await step('a reply to a reply shows whom it answers', async () => {
  await item('我先补一句').getByRole('button', { name: '回复' }).click();
  await dialog.locator('.comment-replying', { hasText: '回复 李雷' }).waitFor();
  await expectAttribute(editor, 'placeholder', '回复 李雷，@ 可提及成员');
  await editor.fill('收到，我来改');
  await dialog.getByRole('button', { name: '发送' }).click();
  const reply = item('收到，我来改');
  await reply.locator('.comment-reply-to', { hasText: '回复 李雷' }).waitFor();
  const thread = dialog.locator('.comment-thread').filter({ hasText: '第二节要改' });
  await expectTexts(thread.locator('.comment-replies .comment-text'), ['我先补一句', '回复 李雷收到，我来改']);
  assert.equal((await api(demo.token, 'GET', `/nodes/${file.id}/comments?page=1&page_size=50`)).list.find((c) => c.id === answered.id).replies[1].parent_id, nested.id);
});

await step('2,001 characters disable sending; deleting removes a comment', async () => {
  await editor.fill('长'.repeat(2001));
  await eventually(async () => assert.equal(await dialog.getByRole('button', { name: '发送' }).isDisabled(), true));
  await dialog.locator('.comment-counter', { hasText: '2001 / 2000' }).waitFor();
  await editor.fill('');
  await item('收到，我来改').getByRole('button', { name: '删除' }).click();
  await item('收到，我来改').waitFor({ state: 'detached' });
  await dialog.getByRole('button', { name: '关闭' }).click();
  await dialog.waitFor({ state: 'detached' });
});

await step('a "#/comment/" link opens the thread scrolled to its comment, marked', async () => {
  await page.evaluate(([node, comment]) => (location.hash = `#/comment/${node}/${comment}`), [file.id, oldest.id]);
  const target = dialog.locator(`[data-comment-id="${oldest.id}"]`);
  await target.waitFor();
  await page.waitForFunction((id) => document.querySelector(`[data-comment-id="${id}"]`)?.classList.contains('marked'), oldest.id);
  const [box, list] = [await target.boundingBox(), await dialog.locator('.comments-list').boundingBox()];
  assert.ok(box.y >= list.y - 1 && box.y + box.height <= list.y + list.height + 1, `in view: ${JSON.stringify({ box, list })}`);
  assert.ok(await dialog.locator('.comments-list').evaluate((el) => el.scrollTop > 0), 'scrolled');
  await page.screenshot({ path: join(artifacts, 'web-comments-focused.png') });
  await page.waitForFunction((id) => !document.querySelector(`[data-comment-id="${id}"]`)?.classList.contains('marked'), oldest.id, { timeout: 5000 });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
