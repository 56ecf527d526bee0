// The phone's home pane, search and notifications in headless Chromium against the fake cloud
// service: the home cards count what the service holds and the rows follow the preview count;
// the search history outlives a reload and keeps the newest eight words; a failing full-text
// search still shows the name hits; a share notification opens the shares overlay and a mention
// opens its comment, marked.
/* global document, window -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount, expectTexts } from './support/expect.mjs';
import { openPhone, PHONE_UA, signInContext } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };
const API = `${cloud.origin}/harbex/api/v1`;

const { step, finish } = stepper();
const browser = await launchChromium();

/** A signed-in request context for the service's API, as another device of that user. */
async function apiAs(user) {
  const context = await browser.newContext();
  await signInContext(context, cloud, user);
  const call = async (method, path, data) => {
    const reply = await context.request.fetch(`${API}${path}`, { method, data });
    const body = await reply.json();
    assert.equal(body.code, 0, `${method} ${path}: ${JSON.stringify(body)}`);
    return body.data;
  };
  return { context, call };
}

const demoApi = await apiAs(DEMO);
const lileiApi = await apiAs(LILEI);
const demo = await demoApi.call('GET', '/auth/me');

// Six reports the user has just opened, newest last, and a preview count of 4.
const REPORTS = ['报告1.txt', '报告2.txt', '报告3.txt', '报告4.txt', '报告5.txt', '报告6.txt'];
for (const name of REPORTS) await control('POST', '/files', { email: DEMO.email, path: `/清单/${name}`, content: `${name} 的内容` });
const tree = await fakeTree(cloud, DEMO.email);
const idOf = (name) => tree.find((n) => n.path.endsWith(`/清单/${name}`)).id;
for (const name of REPORTS) await demoApi.call('GET', `/download/${idOf(name)}?url=1`);
await demoApi.call('PATCH', '/me/preferences', { home_preview: 4 });

// The IM client's web view on a phone: its User-Agent carries the device word the boot reads.
const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.android });
const errors = pageErrors(page);
/** A screenshot once the screens' entry motions have ended. */
async function shot(name) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  await page.screenshot({ path: join(artifacts, `mobile-lists-${name}.png`) });
}
const homeRows = page.locator('.m-home-rows [data-node-id]');
const cardCount = (label) => page.locator('.m-home-card', { has: page.locator('.m-home-card-label', { hasText: label }) }).locator('.m-home-card-count');
const tab = (name) => page.locator('nav[aria-label="主导航"]').getByRole('button', { name, exact: true });

await step('the phone frame is up on 常用', async () => {
  await page.locator('nav[aria-label="主导航"]').waitFor({ timeout: 20000 });
  await page.locator('.m-home-pane').waitFor();
});

await step('a preview count of 4 shows 4 recent rows, newest first', async () => {
  await page.waitForFunction(() => document.querySelectorAll('.m-home-rows [data-node-id]').length === 4);
  await expectTexts(homeRows.locator('.m-row-name'), ['报告6.txt', '报告5.txt', '报告4.txt', '报告3.txt']);
  await shot('home');
});

await step('the card counts follow the service', async () => {
  await cardCount('收藏').filter({ hasText: '0 个文件' }).waitFor();
  await cardCount('回收站').filter({ hasText: '0 个项目' }).waitFor();
  await demoApi.call('POST', `/nodes/${idOf('报告1.txt')}/star`, { starred: true });
  await demoApi.call('POST', `/nodes/${idOf('报告2.txt')}/star`, { starred: true });
  await demoApi.call('DELETE', `/nodes/${idOf('报告3.txt')}`);
  await demoApi.call('POST', '/shares', { node_id: idOf('报告4.txt') });
  // Coming back to the pane reloads it, whether or not an event arrived meanwhile.
  await tab('我的').click();
  await tab('常用').click();
  await cardCount('收藏').filter({ hasText: '2 个文件' }).waitFor();
  await cardCount('回收站').filter({ hasText: '1 个项目' }).waitFor();
  await cardCount('资源分享').filter({ hasText: '1 个链接' }).waitFor();
  // The trashed report left the recent rows; four still show.
  await page.waitForFunction(() => [...document.querySelectorAll('.m-home-rows .m-row-name')].map((n) => n.textContent).join() === '报告6.txt,报告5.txt,报告4.txt,报告2.txt');
  await shot('home-counts');
});

const searchScreen = page.locator('.m-list-screen', { has: page.getByRole('search') });
const searchBox = () => searchScreen.getByRole('searchbox', { name: '搜索文件名与正文' });
async function openSearch() {
  await page.getByRole('button', { name: '搜索', exact: true }).first().click();
  await searchBox().waitFor();
}
async function submit(word) {
  await searchBox().fill(word);
  await searchBox().press('Enter');
}
const chips = () => searchScreen.locator('.m-history-word').allTextContents();

await step('the search history keeps the newest 8 of 9 words and survives a reload', async () => {
  await openSearch();
  const words = ['甲', '乙', '丙', '丁', '戊', '己', '庚', '辛', '壬'];
  for (const word of words) {
    await submit(word);
    await searchScreen.getByText(`没有与「${word}」相关的内容`).waitFor();
  }
  await searchBox().fill('');
  await searchScreen.getByText('搜索记录').waitFor();
  await eventually(async () => assert.deepEqual(await chips(), ['壬', '辛', '庚', '己', '戊', '丁', '丙', '乙']));
  await page.reload();
  await page.locator('nav[aria-label="主导航"]').waitFor({ timeout: 20000 });
  await openSearch();
  await searchScreen.getByText('搜索记录').waitFor();
  await eventually(async () => assert.deepEqual(await chips(), ['壬', '辛', '庚', '己', '戊', '丁', '丙', '乙']));
  await shot('search-history');
});

await step('with the full-text search failing, the name hits still show', async () => {
  await control('POST', '/fail', { route: '*/search/content', method: 'GET', times: -1, status: 500, message: '全文检索暂不可用' });
  await submit('报告');
  const hits = searchScreen.getByRole('region', { name: '文件名命中' });
  await hits.getByText('文件名命中 · 5').waitFor();
  assert.equal(await searchScreen.getByRole('region', { name: '正文命中' }).count(), 0);
  assert.equal(await searchScreen.getByText('全文检索暂不可用').count(), 0);
  await eventually(async () => {
    const [rule] = (await control('GET', '/fail')).list;
    assert.ok(rule.hits >= 1, 'the full-text search was asked and failed');
  });
  await shot('search-names');
  await control('DELETE', '/fail');
  await page.goBack();
  await page.locator('.m-home-pane').waitFor();
});

const notesScreen = page.locator('.m-list-screen', { has: page.locator('.m-note-list') });
async function openNotes() {
  await page.getByRole('button', { name: '通知' }).click();
  await notesScreen.waitFor();
}

await step('a share notification opens the shares overlay, with the notifications gone from the stack', async () => {
  const put = await control('POST', '/files', { email: LILEI.email, path: '/设计/设计稿.txt', content: '设计稿' });
  const own = (await fakeTree(cloud, LILEI.email)).find((n) => n.path.endsWith('/设计/设计稿.txt')).id;
  assert.ok(put);
  await lileiApi.call('POST', '/shares', { node_id: own, internal_only: true, targets: [{ kind: 'user', user_id: demo.id }] });
  await openNotes();
  const row = notesScreen.locator('.m-note.unread', { hasText: '李雷 分享了「设计稿.txt」' });
  await row.waitFor();
  await shot('notes');
  await row.click();
  const overlay = page.locator('section.m-overlay[aria-label="资源分享"]');
  await overlay.waitFor();
  await expectCount(notesScreen, 0);
  // The share was received: the overlay shows the received list, not the sent one.
  await overlay.getByRole('radio', { name: '共享给我', checked: true }).waitFor();
  await overlay.getByRole('list', { name: '共享给我' }).getByText('设计稿.txt').waitFor();
  await shot('shares-overlay');
  await overlay.getByRole('button', { name: '返回 资源分享' }).click();
  await page.locator('.m-home-pane').waitFor();
});

await step('a mention opens its comment, marked', async () => {
  const fileId = idOf('报告5.txt');
  await control('POST', '/grant', { email: LILEI.email, node_id: fileId, perm: 3 });
  const comment = await lileiApi.call('POST', `/nodes/${fileId}/comments`, { content: `@${demo.name} 请看第二段`, mentions: [demo.id] });
  await openNotes();
  await notesScreen.locator('.m-note.unread', { hasText: '在「报告5.txt」的评论中提到了你' }).click();
  const marked = page.locator(`[data-comment-id="${comment.id}"]`);
  await marked.waitFor();
  await page.waitForFunction((id) => document.querySelector(`[data-comment-id="${id}"]`)?.classList.contains('marked'), comment.id);
  await shot('comment');
  const notes = await demoApi.call('GET', '/notifications?page=1&page_size=50');
  assert.ok(notes.list.filter((n) => n.type === 'comment.mention').every((n) => n.read), 'the mention was marked read');
});

await step('the cards open the starred list, the tags and the trash, whose restore reaches the service', async () => {
  // The comments sit on the notifications: two steps back.
  await page.goBack();
  await notesScreen.waitFor();
  await page.goBack();
  await page.locator('.m-home-pane').waitFor();
  await page.locator('.m-home-card', { hasText: '收藏' }).click();
  const list = page.locator('.m-list-screen', { has: page.getByRole('button', { name: '返回 收藏' }) });
  await list.locator('[data-node-id]').nth(1).waitFor();
  await eventually(async () => assert.deepEqual((await list.locator('.m-row-name').allTextContents()).sort(), ['报告1.txt', '报告2.txt']));
  await shot('starred');
  await page.goBack();
  await demoApi.call('POST', '/me/tags', { name: '季度', color: '#2B6FFF' });
  await page.locator('.m-home-card', { hasText: '标签' }).click();
  await page.locator('.m-tag-pill', { hasText: '季度' }).waitFor();
  await shot('tags');
  await page.goBack();
  await page.locator('.m-home-card', { hasText: '回收站' }).click();
  const trash = page.locator('.m-trash-row', { hasText: '报告3.txt' });
  await trash.getByText('刚刚 删除').waitFor();
  await shot('trash');
  await trash.getByRole('button', { name: '恢复' }).click();
  await page.getByText('回收站是空的').waitFor();
  assert.ok(!(await fakeTree(cloud, DEMO.email)).find((n) => n.path.endsWith('/清单/报告3.txt')).trashed);
  await page.goBack();
  await page.locator('.m-home-pane').waitFor();
});

// The tab's name carries its unread badge once a share came in.
const homeTab = page.locator('nav[aria-label="主导航"]').getByRole('button', { name: /常用/ });
const sectionTab = (name) => page.getByRole('tablist', { name: '常用分区' }).getByRole('tab', { name, exact: true });

await step('a tag deleted on another device leaves 常用 the next time it is shown', async () => {
  await sectionTab('季度').click();
  await sectionTab('季度').and(page.locator('[aria-selected="true"]')).waitFor();
  await demoApi.call('DELETE', `/me/tags?name=${encodeURIComponent('季度')}`);
  await tab('我的').click();
  await homeTab.click();
  await sectionTab('季度').waitFor({ state: 'detached' });
  await sectionTab('最近使用').and(page.locator('[aria-selected="true"]')).waitFor();
  await cardCount('标签').filter({ hasText: '0 个标签' }).waitFor();
});

await step('offline, 常用 keeps what it showed when it is shown again', async () => {
  await demoApi.call('POST', '/me/tags', { name: '离线', color: '#2B6FFF' });
  await tab('我的').click();
  await homeTab.click();
  await cardCount('标签').filter({ hasText: '1 个标签' }).waitFor();
  const shown = async () => ({
    cards: await page.locator('.m-home-card-count').allTextContents(),
    rows: await homeRows.locator('.m-row-name').allTextContents(),
  });
  await eventually(async () => assert.equal((await shown()).rows.length, 4));
  const before = await shown();
  const HOME_CALLS = ['/recent', '/trash', '/starred', '/shares', '/shares/inbox', '/collab'];
  const failed = new Set();
  const onRequest = (r) => failed.add(new URL(r.url()).pathname.replace('/harbex/api/v1', ''));
  page.on('requestfailed', onRequest);
  await context.setOffline(true);
  await page.evaluate(() => window.__setOnline(false));
  await page.getByText('当前没有网络，已打开的列表仍可查看').waitFor();
  await tab('我的').click();
  await homeTab.click();
  // The pane asked again and the calls failed for the connection; what it showed stays.
  await eventually(async () => assert.deepEqual(HOME_CALLS.filter((c) => !failed.has(c)), [], 'the pane did not ask again'));
  await page.evaluate(() => new Promise((done) => window.requestAnimationFrame(() => window.requestAnimationFrame(done))));
  await shot('home-offline');
  assert.deepEqual(await shown(), before);
  page.off('requestfailed', onRequest);
  await context.setOffline(false);
  await page.evaluate(() => window.__setOnline(true));
});

await step('a 常用 tag section that failed loads again when the connection returns, on a tap of its tab and after a realtime reload', async () => {
  for (const [name, tag] of [
    ['报告1.txt', '断网'],
    ['报告2.txt', '点开'],
    ['报告4.txt', '实时'],
  ]) {
    await demoApi.call('POST', `/nodes/${idOf(name)}/tags`, { tags: [tag] });
  }
  // The tags are read again when the pane is shown.
  await tab('我的').click();
  await homeTab.click();
  await sectionTab('实时').waitFor();
  const failure = page.locator('.m-home-rows').getByRole('button', { name: '重试' });
  const rowOf = (name) => homeRows.filter({ hasText: name });

  await context.setOffline(true);
  await page.evaluate(() => window.__setOnline(false));
  await sectionTab('断网').click();
  await failure.waitFor();
  await context.setOffline(false);
  await page.evaluate(() => window.__setOnline(true));
  await rowOf('报告1.txt').waitFor();

  for (const [tag, name, again] of [
    ['点开', '报告2.txt', () => sectionTab('点开').click()],
    ['实时', '报告4.txt', () => control('POST', '/event', { email: DEMO.email, event: 'node.updated', data: { node_id: idOf('报告4.txt'), parent_id: '0' } })],
  ]) {
    await control('POST', '/fail', { route: '*/me/tag-nodes', method: 'GET', times: -1, status: 500, message: '标签列表暂不可用' });
    await sectionTab(tag).click();
    await failure.waitFor();
    await control('DELETE', '/fail');
    await again();
    await rowOf(name).waitFor();
    assert.equal(await failure.count(), 0, `${tag}: the failure stays beside the rows`);
  }
  await shot('home-tag-again');
});

await step('the 常用 tabs are one Tab stop and follow the arrows, Home and End, each tab chosen as it is reached', async () => {
  const strip = page.getByRole('tablist', { name: '常用分区' });
  const names = (await strip.getByRole('tab').allTextContents()).map((t) => t.trim());
  assert.ok(names.length >= 4, `tabs: ${names.join(', ')}`);
  await sectionTab(names[0]).click();
  const focused = () => page.evaluate(() => [document.activeElement?.getAttribute('role'), document.activeElement?.textContent.trim(), document.activeElement?.getAttribute('aria-selected')]);
  const stops = await strip.getByRole('tab').evaluateAll((tabs) => tabs.map((t) => t.tabIndex));
  assert.deepEqual(stops, names.map((_, i) => (i === 0 ? 0 : -1)));
  for (const [key, at] of [
    ['ArrowRight', 1],
    ['ArrowRight', 2],
    ['ArrowLeft', 1],
    ['End', names.length - 1],
    ['ArrowRight', 0],
    ['ArrowLeft', names.length - 1],
    ['Home', 0],
  ]) {
    await page.keyboard.press(key);
    await eventually(async () => assert.deepEqual(await focused(), ['tab', names[at], 'true'], `${key} reaches ${names[at]}`));
  }
  await page.keyboard.press('ArrowRight');
  await eventually(async () => assert.deepEqual(await focused(), ['tab', names[1], 'true']));
  await page.keyboard.press('Tab');
  assert.notEqual((await focused())[0], 'tab', 'Tab leaves the tab list');
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await context.close();
await demoApi.context.close();
await lileiApi.context.close();
await browser.close();
await cloud.close();
process.exit(finish());
