// A new user's walk through the wide-screen client in headless Chromium at 1440×900 against the
// fake cloud service, checking what the service holds after each step: tags deleted from the
// sidebar, office edits left behind, the upload dialog's picks, a team space's last manager,
// inline rename warnings, the picture challenge, mentions, selection across pages, a colleague's
// folder, the sidebar's badges, search scopes, a long shared folder and the app's own icons.
/* global window, document, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';
import { bellButton, signInWeb } from './support/webSignIn.mjs';
import { previewPane } from './support/previewPane.mjs';
import { phoneContextOptions } from './support/phone.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const tree = () => fakeTree(cloud, DEMO.email);
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const nodeAt = async (path) => (await tree()).find((n) => n.path === path);
const asDemo = serviceAs(cloud);

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const toast = (text) => page.locator('.toast').filter({ hasText: text }).first();
const sidebar = () => page.locator('.sidebar');

// Right after a page switch the list is still loading or being replaced, and a row hovered then
// may be gone before its 更多 is clicked (its replacement is not hovered, so 更多 stays hidden):
// the row is taken from a list that has settled, and hovered again should it still be replaced.
const settledRow = (name) => page.locator('.file-board:not([aria-busy])').locator('[data-node-id]').filter({ hasText: name }).first();

async function rowAction(name, label) {
  await page.locator('.file-waiting, .skeleton').first().waitFor({ state: 'detached' });
  const settled = settledRow(name);
  await settled.waitFor();
  for (let attempt = 1; ; attempt += 1) {
    await settled.hover();
    try {
      await settled.getByRole('button', { name: '更多' }).click({ timeout: 5000 });
      break;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
  await page.getByRole('menuitem', { name: label }).click();
}

const { pane, open: openPreview } = previewPane(page);

async function signIn() {
  await signInWeb(page, cloud);
  await row('文档').waitFor();
}

await step('a deleted tag leaves the rows and the tags dialog, and a later edit does not bring it back', async () => {
  await signIn();
  const file = await nodeAt('/季度数据.csv');
  await asDemo('POST', `/nodes/${file.id}/tags`, { tags: ['季度', '临时'] });
  await page.reload();
  await row('季度数据.csv').locator('.row-tags').getByText('临时').waitFor();
  await sidebar().getByRole('button', { name: '我的标签' }).click();
  await page.getByRole('menu', { name: '我的标签' }).locator('.tag-pop-row').filter({ hasText: '临时' }).hover();
  await page.getByLabel('从我的标签移除 临时', { exact: true }).click();
  await page.getByRole('dialog', { name: '删除标签' }).getByRole('button', { name: '确定' }).click();
  await toast('已从我的标签移除「临时」').waitFor();
  await row('季度数据.csv').locator('.row-tags').getByText('临时').waitFor({ state: 'detached' });
  await rowAction('季度数据.csv', '标签');
  const dialog = page.getByRole('dialog', { name: '标签' });
  await dialog.getByRole('button', { name: '季度 ×' }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: '临时 ×' }).count(), 0);
  await dialog.getByRole('button', { name: '季度 ×' }).click();
  await dialog.getByRole('button', { name: '季度 ×' }).waitFor({ state: 'detached' });
  await expectPoll(async () => JSON.stringify((await asDemo('GET', `/nodes/${file.id}`)).tags ?? []), '[]');
  assert.deepEqual((await asDemo('GET', '/me/tags')).list.map((t) => t.name), ['季度']);
  await dialog.getByRole('button', { name: '关闭' }).click();
});

await step('office edits are not lost on reload: the page asks first, and leaving sends the save', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/办公/周报.docx', content: '第一行' });
  const { id } = await nodeAt('/办公/周报.docx');
  await row('办公').dblclick();
  await openPreview('周报.docx');
  await pane.getByRole('button', { name: '在线编辑' }).click();
  const editor = page.locator('.office-edit');
  const body = editor.frameLocator('iframe[name="frameEditor"]').locator('#doc-body[contenteditable="true"]');
  await body.click();
  await page.keyboard.press('End');
  await page.keyboard.type('，第二行');
  await editor.frameLocator('iframe[name="frameEditor"]').locator('#state', { hasText: '已同步' }).waitFor();
  // Leaving is asked about first; staying keeps the editor and sends nothing.
  const asked = page.waitForEvent('dialog');
  const closing = page.close({ runBeforeUnload: true });
  const dialog = await asked;
  assert.equal(dialog.type(), 'beforeunload');
  await dialog.dismiss();
  await closing;
  assert.equal(await editor.count(), 1);
  assert.equal((await control('GET', `/log?path=/harbex/api/v1/office/edit/${id}/save`)).list.length, 0);
  // Leaving anyway sends the closing save: the document keeps the line.
  page.once('dialog', (d) => void d.accept());
  await page.reload();
  await expectPoll(async () => (await fetch(`${cloud.origin}/__fake/content/${id}`)).text(), '第一行，第二行');
  await row('办公').waitFor();
});

await step('a click beside the upload dialog keeps the picked files; 开始上传 stores them', async () => {
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await sidebar().getByRole('button', { name: '上传', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: '上传文件' });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), dialog.getByRole('button', { name: '选择文件' }).click()]);
  await chooser.setFiles([{ name: '挑好的.txt', mimeType: 'text/plain', buffer: Buffer.from('挑好的内容') }]);
  await dialog.getByText('挑好的.txt').waitFor();
  await page.mouse.click(8, 450);
  await dialog.getByRole('button', { name: '开始上传' }).click();
  await dialog.waitFor({ state: 'detached' });
  await expectPoll(async () => String((await tree()).some((n) => n.path === '/挑好的.txt')), 'true');
});

await step('the last manager of a team space cannot remove himself; removing oneself is asked about first', async () => {
  const space = (await asDemo('GET', '/spaces?page_size=100')).list.find((s) => s.name === '产品团队');
  const memberIds = async () => (await asDemo('GET', `/spaces/${space.id}/members?page_size=100`)).list.map((m) => m.name).sort();
  await sidebar().getByRole('button', { name: '团队空间' }).click();
  const card = page.locator('li').filter({ hasText: '产品团队' }).filter({ has: page.getByRole('button', { name: '成员与授权' }) });
  await card.getByRole('button', { name: '成员与授权' }).click();
  const manage = page.getByRole('dialog', { name: '产品团队 · 成员与授权' });
  const mine = manage.locator('.sm-item').filter({ hasText: '演示用户' });
  await mine.getByRole('button', { name: '移除成员' }).click();
  await toast('空间至少要有一位管理员').waitFor();
  assert.deepEqual(await memberIds(), ['演示用户']);

  const wang = serviceAs(cloud, { email: 'wangqiang@harbex.test', password: 'team2024' });
  const wangId = (await wang('GET', '/auth/me')).id;
  await asDemo('POST', `/spaces/${space.id}/members`, { user_ids: [wangId], role: 1 });
  await manage.getByRole('button', { name: '关闭' }).click();
  await card.getByRole('button', { name: '成员与授权' }).click();
  await manage.locator('.sm-item').filter({ hasText: '王强' }).waitFor();
  await mine.getByRole('button', { name: '移除成员' }).click();
  const ask = page.getByRole('dialog', { name: '移除自己？' });
  await ask.getByRole('button', { name: '取消' }).click();
  await ask.waitFor({ state: 'detached' });
  assert.deepEqual(await memberIds(), ['演示用户', '王强']);
  await mine.getByRole('button', { name: '移除成员' }).click();
  await ask.getByRole('button', { name: '移除' }).click();
  await toast('已退出空间').waitFor();
  await manage.waitFor({ state: 'detached' });
  assert.deepEqual((await wang('GET', `/spaces/${space.id}/members?page_size=100`)).list.map((m) => m.name), ['王强']);
  // Back in for the steps that follow.
  const demoId = (await asDemo('GET', '/auth/me')).id;
  await wang('POST', `/spaces/${space.id}/members`, { user_ids: [demoId], role: 1 });
});

await step('removing oneself from inside the space leaves it for the spaces one still has', async () => {
  const space = (await asDemo('GET', '/spaces?page_size=100')).list.find((s) => s.name === '产品团队');
  await page.reload();
  await sidebar().getByRole('button', { name: '团队空间' }).click();
  await page.getByRole('listitem').filter({ hasText: '产品团队' }).getByRole('button', { name: '进入' }).click();
  await row('需求说明.md').waitFor();
  await page.getByRole('button', { name: '成员与授权' }).click();
  const manage = page.getByRole('dialog', { name: '产品团队 · 成员与授权' });
  await manage.locator('.sm-item').filter({ hasText: '演示用户' }).getByRole('button', { name: '移除成员' }).click();
  await page.getByRole('dialog', { name: '移除自己？' }).getByRole('button', { name: '移除' }).click();
  await toast('已退出空间').waitFor();
  // The one space left is entered at once.
  await row('活动方案.md').waitFor();
  assert.equal(await row('需求说明.md').count(), 0);
  const wang = serviceAs(cloud, { email: 'wangqiang@harbex.test', password: 'team2024' });
  await wang('POST', `/spaces/${space.id}/members`, { user_ids: [(await asDemo('GET', '/auth/me')).id], role: 1 });
  await page.reload();
  await row('文档').waitFor();
});

await step('a long shared folder opened from its link scrolls with the wheel, on a wide screen and on a phone', async () => {
  for (let i = 1; i <= 40; i += 1) await control('POST', '/files', { email: DEMO.email, path: `/长目录/条目${String(i).padStart(2, '0')}.txt`, content: `第 ${i} 条` });
  const folder = await nodeAt('/长目录');
  const { url } = await asDemo('POST', '/shares', { node_id: folder.id });
  const inView = (p, name) =>
    p.getByText(name, { exact: true }).evaluate((el) => {
      const box = el.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight;
    });
  for (const [label, options] of [
    ['wide', { viewport: { width: 1440, height: 900 } }],
    ['phone', phoneContextOptions()],
  ]) {
    const visitorContext = await browser.newContext(options);
    const visitor = await visitorContext.newPage();
    await visitor.goto(url);
    await visitor.getByText('条目01.txt', { exact: true }).waitFor({ timeout: 15000 });
    assert.equal(await inView(visitor, '条目40.txt'), false, `${label}: the last entry starts below the fold`);
    await visitor.mouse.move(options.viewport.width / 2, options.viewport.height / 2);
    for (let i = 0; i < 15 && !(await inView(visitor, '条目40.txt')); i += 1) await visitor.mouse.wheel(0, 400);
    assert.equal(await inView(visitor, '条目40.txt'), true, `${label}: the last entry is reached by the wheel`);
    await visitor.screenshot({ path: join(artifacts, `web-walk-share-${label}.png`) });
    await visitorContext.close();
  }
});

await step('inline rename says why it refuses an empty, a forbidden or a too long name, and sends nothing', async () => {
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  const file = await nodeAt('/欢迎使用汀岚云盘.txt');
  await rowAction('欢迎使用汀岚云盘.txt', '重命名');
  const field = page.getByRole('textbox', { name: '新名称' });
  for (const [typed, warning] of [
    ['', '名称不能为空'],
    ['   ', '名称不能为空'],
    ['a/b', '名称不能包含 / \\ : * ? " < > |'],
    // 252 characters and the kept ".txt" make 256.
    ['长'.repeat(252), '名称不能超过 255 个字符'],
    ['x|y', '名称不能包含 / \\ : * ? " < > |'],
  ]) {
    await field.fill(typed);
    await field.press('Enter');
    await toast(warning).waitFor();
    assert.equal(await field.count(), 1, `the field stays open for ${JSON.stringify(typed.slice(0, 8))}`);
    await page.locator('.toast').filter({ hasText: warning }).first().waitFor({ state: 'detached', timeout: 10000 });
  }
  await field.press('Escape');
  assert.equal((await nodeAt('/欢迎使用汀岚云盘.txt'))?.id, file.id);
});

await step('a refused picture-challenge answer brings a new picture, whose right answer then sends the code', async () => {
  await control('POST', '/config', { captcha_always: true });
  const visitorContext = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const visitor = await visitorContext.newPage();
  const pictures = [];
  visitor.on('response', async (r) => {
    if (r.url().includes('/auth/captcha')) pictures.push((await r.json()).data.id);
  });
  await visitor.goto(`${cloud.origin}/harbex/`);
  await visitor.getByRole('button', { name: '忘记密码？' }).click();
  await visitor.getByLabel('邮箱').fill(DEMO.email);
  await visitor.getByRole('button', { name: '获取验证码' }).click();
  await visitor.getByRole('img', { name: '图形验证码' }).waitFor();
  await expectPoll(async () => String(pictures.length), '1');
  await visitor.getByLabel('图中字符').fill('WRONG');
  await visitor.getByRole('button', { name: '获取验证码' }).click();
  await visitor.getByText('图形验证码错误').waitFor();
  await expectPoll(async () => String(pictures.length), '2');
  assert.equal(await visitor.getByLabel('图中字符').inputValue(), '');
  const { answer } = await control('GET', `/captcha/${pictures[1]}`);
  await visitor.getByLabel('图中字符').fill(answer);
  await visitor.getByRole('button', { name: '获取验证码' }).click();
  await visitor.getByText(`验证码已发送至 ${DEMO.email}`).waitFor();
  assert.equal((await control('GET', `/mail?email=${encodeURIComponent(DEMO.email)}`)).list.length, 1);
  await visitorContext.close();
  await control('POST', '/config', { captcha_always: false });
});

await step('an e-mail address in a comment is no mention; the picker leaves out, and names, someone who cannot open the file', async () => {
  // The frame stays in the space it last showed (市场活动, entered when it was the only one left).
  await page.reload();
  await sidebar().getByRole('button', { name: '团队空间' }).click();
  await page.getByRole('listitem').filter({ hasText: '产品团队' }).getByRole('button', { name: '进入' }).click();
  const space = (await asDemo('GET', '/spaces?page_size=100')).list.find((s) => s.name === '产品团队');
  const file = (await asDemo('GET', `/nodes/${space.root_node_id}/children`)).list.find((n) => n.name === '需求说明.md');
  await row('需求说明.md').getByRole('button', { name: /^评论/ }).click();
  const dialog = page.getByRole('dialog', { name: '评论 · 需求说明.md' });
  const editor = dialog.getByRole('textbox', { name: '评论内容' });
  await editor.click();
  await editor.pressSequentially('请发给 test@example.com');
  assert.equal(await page.getByRole('dialog', { name: '选择要@的成员' }).count(), 0);
  await dialog.getByRole('button', { name: '发送' }).click();
  const sent = dialog.locator('.comment-item').filter({ hasText: '请发给 test@example.com' });
  await sent.waitFor();
  assert.equal(await sent.locator('.comment-mention').count(), 0);

  // 王强 manages the space since the space step; 赵敏 is not in it and cannot open the file.
  await editor.pressSequentially('请 @');
  const picker = page.getByRole('dialog', { name: '选择要@的成员' });
  for (const name of ['王强', '赵敏']) {
    await picker.getByRole('searchbox').fill(name);
    await picker.getByRole('treeitem').filter({ hasText: name }).locator('input[type="checkbox"]').check();
  }
  await picker.getByRole('button', { name: '确定' }).click();
  await picker.waitFor({ state: 'detached' });
  await toast('「赵敏」看不到这份文件，@ 了也打不开').waitFor();
  assert.equal(await editor.inputValue(), '请 @王强 ');
  await editor.pressSequentially('看看');
  await dialog.getByRole('button', { name: '发送' }).click();
  await dialog.locator('.comment-item').filter({ hasText: '请 @王强 看看' }).waitFor();
  const wangId = (await serviceAs(cloud, { email: 'wangqiang@harbex.test', password: 'team2024' })('GET', '/auth/me')).id;
  const stored = await asDemo('GET', `/nodes/${file.id}/comments?page=1&page_size=50`);
  assert.deepEqual(stored.list.map((c) => [c.content, c.mentions]), [['请 @王强 看看', [wangId]], ['请发给 test@example.com', []]]);
  await dialog.getByRole('button', { name: '关闭' }).click();
});

await step('switching pages clears the selection: no 打包下载 on 关注 for rows ticked on 我的文件', async () => {
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await row('季度数据.csv').locator('input[type="checkbox"]').check();
  const bundle = page.locator('.topbar').getByRole('button', { name: /打包下载/ });
  await bundle.waitFor();
  await sidebar().getByRole('button', { name: '关注' }).click();
  await page.getByText('我关注的').first().waitFor();
  await bundle.waitFor({ state: 'detached' });
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await row('季度数据.csv').waitFor();
  assert.equal(await row('季度数据.csv').locator('input[type="checkbox"]').isChecked(), false);
});

await step('in a colleague’s folder the header names the others only, and the sidebar marks 协作, not 我的文件', async () => {
  await control('POST', '/files', { email: DEMO.email, path: '/合作方案/草稿.txt', content: '草稿' });
  const shared = await nodeAt('/合作方案');
  const han = serviceAs(cloud, { email: 'hanmeimei@harbex.test', password: 'team2024' });
  const hanId = (await han('GET', '/auth/me')).id;
  await asDemo('POST', `/nodes/${shared.id}/collaborators`, { user_ids: [hanId], perm: 1 });
  const hanContext = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const hp = await hanContext.newPage();
  await signInWeb(hp, cloud, { email: 'hanmeimei@harbex.test', password: 'team2024' });
  await hp.locator('.sidebar').getByRole('button', { name: '我的标签' }).click();
  await hp.getByRole('menuitem', { name: '协作' }).click();
  await hp.locator('[data-node-id]').filter({ hasText: '合作方案' }).first().dblclick();
  await hp.locator('[data-node-id]').filter({ hasText: '草稿.txt' }).first().waitFor();
  const note = hp.locator('.tb-note');
  await note.waitFor();
  assert.equal(await note.innerText(), '由演示用户发起协作，当前仅查看');
  const marked = async (name) => hp.locator('.sidebar').getByRole('button', { name, exact: true }).evaluate((el) => el.classList.contains('active'));
  assert.equal(await marked('我的文件'), false);
  assert.equal(await marked('我的标签'), true);
  await hp.locator('.sidebar').getByRole('button', { name: '我的标签' }).click();
  assert.equal(await hp.getByRole('menuitem', { name: '协作' }).evaluate((el) => el.classList.contains('active')), true);
  await hanContext.close();
});

await step('the sidebar’s 通知中心 shows the service’s unread count, as the bell does', async () => {
  for (let i = 1; i <= 3; i += 1) await control('POST', '/notify', { email: DEMO.email, type: 'system', title: `公告 ${i}` });
  await page.reload();
  await row('文档').waitFor();
  const unread = (await asDemo('GET', '/notifications?unread_only=true')).unread_count;
  assert.ok(unread >= 3);
  await bellButton(page).locator('.badge').filter({ hasText: String(unread) }).waitFor();
  await sidebar().getByRole('button', { name: /通知中心/ }).locator('.badge', { hasText: String(unread) }).waitFor();
});

await step('the bell’s drawer is styled before the notification centre has ever been opened', async () => {
  await page.reload();
  await row('文档').waitFor();
  await bellButton(page).click();
  const drawer = page.getByRole('dialog', { name: '通知' });
  const first = drawer.locator('.nt-row').first();
  await first.waitFor();
  assert.equal(await first.evaluate((el) => getComputedStyle(el).display), 'grid');
  assert.equal(await first.locator('.nt-dot').evaluate((el) => getComputedStyle(el).width), '7px');
  await page.screenshot({ path: join(artifacts, 'web-walk-bell.png') });
  await drawer.getByRole('button', { name: '关闭' }).click();
});

await step('search offers the scopes 我的文件 + 共享给我的, 只看我的文件 and 只看共享给我的, and sends the one picked', async () => {
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('季度');
  await row('季度数据.csv').waitFor();
  const scope = page.getByRole('button', { name: '搜索范围' });
  assert.equal((await scope.innerText()).trim(), '我的文件 + 共享给我的');
  await scope.click();
  const options = page.getByRole('listbox', { name: '搜索范围' }).getByRole('option');
  assert.deepEqual((await options.allInnerTexts()).map((t) => t.trim()), ['我的文件 + 共享给我的', '只看我的文件', '只看共享给我的']);
  await control('DELETE', '/log');
  await options.filter({ hasText: '只看共享给我的' }).click();
  await expectPoll(async () => String((await control('GET', '/log?path=/harbex/api/v1/search/files')).list.some((e) => e.query.scope === 'shared')), 'true');
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).press('Escape');
});

await step('icons are the app’s own drawings, never emoji that need a colour-emoji font', async () => {
  const emoji = () => page.evaluate(() => [...document.body.innerText.matchAll(/[\u{1F300}-\u{1FAFF}]|\u{FE0F}/gu)].map((m) => m[0]));
  await sidebar().getByRole('button', { name: '我的文件' }).click();
  await row('图片').dblclick();
  await page.locator('.file-empty .empty-mark svg').waitFor();
  assert.deepEqual(await emoji(), []);
  await page.screenshot({ path: join(artifacts, 'web-walk-icons-empty.png') });

  await page.getByRole('button', { name: '新建 Office' }).click();
  const wizard = page.getByRole('dialog', { name: '新建 Office' });
  await wizard.locator('.ow-icon svg').nth(2).waitFor();
  assert.deepEqual(await emoji(), []);
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  await page.screenshot({ path: join(artifacts, 'web-walk-icons-office.png') });
  await wizard.getByRole('button', { name: '取消' }).click();

  await asDemo('POST', '/shares', { node_id: (await nodeAt('/季度数据.csv')).id, password: 'abcd1234' });
  await sidebar().getByRole('button', { name: '资源分享' }).click();
  await page.locator('.shares-name .lock svg').first().waitFor();
  assert.deepEqual(await emoji(), []);
  await page.screenshot({ path: join(artifacts, 'web-walk-icons-shares.png') });
});

await step('a tag deleted while search results are shown leaves the hits too', async () => {
  const file = await nodeAt('/季度数据.csv');
  await asDemo('POST', `/nodes/${file.id}/tags`, { tags: ['季度', '待删'] });
  await page.reload();
  await row('文档').waitFor();
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('季度数据');
  const chip = row('季度数据.csv').locator('.row-tags').getByText('待删');
  await chip.waitFor();
  await sidebar().getByRole('button', { name: '我的标签' }).click();
  await page.getByRole('menu', { name: '我的标签' }).locator('.tag-pop-row').filter({ hasText: '待删' }).hover();
  await page.getByLabel('从我的标签移除 待删', { exact: true }).click();
  await page.getByRole('dialog', { name: '删除标签' }).getByRole('button', { name: '确定' }).click();
  await toast('已从我的标签移除「待删」').waitFor();
  await chip.waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('searchbox', { name: '搜索文件名或正文' }).inputValue(), '季度数据');
  assert.deepEqual((await asDemo('GET', `/nodes/${file.id}`)).tags, ['季度']);
});

async function expectPoll(read, expected, { timeout = 5000 } = {}) {
  const until = Date.now() + timeout;
  let got;
  for (;;) {
    got = await read();
    if (got === expected) return;
    if (Date.now() > until) assert.equal(got, expected);
    await new Promise((r) => setTimeout(r, 50));
  }
}

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
