// The phone's layout where it went wrong, in headless Chromium as a phone (390×844, scale 3,
// touch), each measured and kept as a screenshot: the preview header's back chevron beside a long
// name, a share row's view count on one line, a content-search snippet given the row's width,
// the search field without the engine's own clear button, the public share page's title clear
// of the top edge, a swiped-open row keeping its icon and name on screen, login links at least
// 32 px tall, and the password field's 显示 toggle at least 32 px each way.
/* global document, window, getComputedStyle */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors } from './support/chromium.mjs';
import { reporter } from './support/report.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
// Each check stands alone: one layout fault does not hide the others.
const { step, finish } = reporter();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-layout-${name}.png`) });
const asDemo = serviceAs(cloud);

const LONG = '二〇二六年第四季度华东区域销售数据汇总与下一年度预算编制说明（最终修订版）.txt';
const WORD = '青龙湾';
const SNIPPET_TEXT = `开头的几句话。今年的${WORD}项目进入第二阶段，后面还有很长的一段正文，用来看摘要能不能用上整行的宽度而不是只剩下一小截。`;
await control('POST', '/files', { email: DEMO.email, path: `/版式/${LONG}`, content: '长名字的文件' });
await control('POST', '/files', { email: DEMO.email, path: '/版式/项目纪要.txt', content: SNIPPET_TEXT });
await control('POST', '/files', { email: DEMO.email, path: '/版式/滑开的行.txt', content: '滑动' });
const tree = await fakeTree(cloud, DEMO.email);
const idOf = (path) => tree.find((n) => n.path === path).id;
// An end date and a password make the row's line long enough to wrap.
await asDemo('POST', '/shares', {
  node_id: idOf('/版式/项目纪要.txt'),
  perm: 5,
  allow_download: true,
  internal_only: false,
  password: '8899',
  expire_at: new Date(Date.now() + 7 * 86400_000).toISOString(),
});
const openShare = await asDemo('POST', '/shares', { node_id: idOf('/版式/滑开的行.txt'), perm: 5, allow_download: true, internal_only: false });

const { context, page, touch } = await openPhone(browser, cloud);
const errors = pageErrors(page);
const tabBar = page.getByRole('navigation', { name: '主导航' });
await tabBar.waitFor({ timeout: 15000 });

await step('a long name leaves the preview header’s back chevron its full size', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await tabBar.waitFor({ timeout: 15000 });
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, `#/node/${idOf(`/版式/${LONG}`)}`);
  const back = page.getByRole('button', { name: `返回 ${LONG}` });
  await back.waitFor();
  const chevron = await back.locator('svg').first().boundingBox();
  await shot(page, 'preview-head');
  assert.ok(chevron.width >= 20, `the chevron is ${chevron.width} px wide`);
});

await step('a sent share’s row keeps "0 次浏览" on one line', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await tabBar.getByRole('button', { name: '常用', exact: true }).click();
  await page.getByRole('button', { name: /资源分享/ }).first().click();
  await page.getByRole('radio', { name: '我发出的' }).click();
  const meta = page.locator('.m-share-row').filter({ hasText: '项目纪要.txt' }).locator('.m-share-meta');
  await meta.getByText(/有密码/).waitFor();
  await shot(page, 'share-row');
  await meta.evaluate((el) => el.closest('.m-share-row').scrollIntoView());
  // The line is made just wide enough for the count's digit, so that a break may fall between
  // "0" and "次浏览" where the piece is not kept whole.
  const lines = await meta.evaluate((el) => {
    const walker = document.createTreeWalker(el, 4);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const at = n.textContent.indexOf('次浏览');
      if (at < 0) continue;
      const from = n.textContent.lastIndexOf('0', at);
      const digit = document.createRange();
      digit.setStart(n, from);
      digit.setEnd(n, from + 1);
      el.style.width = `${digit.getBoundingClientRect().right - el.getBoundingClientRect().left + 1}px`;
      const piece = document.createRange();
      piece.setStart(n, from);
      piece.setEnd(n, at + 3);
      return new Set([...piece.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
    }
    return -1;
  });
  assert.equal(lines, 1, `"0 次浏览" spans ${lines} lines`);
});

await step('a content hit’s snippet gets more than a sliver of the row', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await tabBar.waitFor({ timeout: 15000 });
  await page.getByRole('button', { name: '搜索', exact: true }).first().click();
  const box = page.getByRole('searchbox', { name: '搜索文件名与正文' });
  await box.fill(WORD);
  await box.press('Enter');
  const hits = page.getByRole('region', { name: '正文命中' });
  const meta = hits.locator('.m-hit-meta').first();
  await meta.waitFor({ timeout: 15000 });
  await shot(page, 'search');
  const { shown, full } = await meta.evaluate((el) => ({ shown: el.getBoundingClientRect().width * el.getClientRects().length, full: el.scrollWidth }));
  const lines = await meta.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight || '18')));
  assert.ok(lines >= 2 || shown >= full, `the snippet shows ${shown} of ${full} px on ${lines} line(s)`);
});

await step('the search field shows no clear button of the engine’s beside the app’s search button', async () => {
  const box = page.getByRole('searchbox', { name: '搜索文件名与正文' });
  // The engine's clear cross would be drawn at the field's right end, beside the app's search
  // button, once the field holds text: that end looks the same filled and empty.
  const field = await box.boundingBox();
  const end = { x: field.x + field.width - 44, y: field.y + 2, width: 40, height: field.height - 4 };
  await box.fill('青');
  await box.hover();
  const filled = await page.screenshot({ clip: end });
  await page.screenshot({ path: join(artifacts, 'mobile-layout-search-field.png'), clip: { x: 0, y: field.y - 10, width: 390, height: field.height + 20 } });
  await box.fill('');
  const empty = await page.screenshot({ clip: end });
  assert.ok(filled.equals(empty), 'the engine draws its own clear button in the search field');
});

await step('a swiped-open row keeps its icon and name on screen', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await tabBar.getByRole('button', { name: '个人空间', exact: true }).click();
  await page.locator('.m-row[data-node-id]').filter({ hasText: '版式' }).first().click();
  const row = page.locator('.m-row[data-node-id]').filter({ hasText: '滑开的行.txt' }).first();
  await row.waitFor({ timeout: 15000 });
  await touch.swipeLeft(row);
  await row.locator('.m-swipe-btn').filter({ hasText: '更多' }).waitFor();
  // The row slides open by a transition: measured once it has settled.
  await page.waitForFunction(() => {
    const main = document.querySelector('.m-row.open .m-row-main');
    return main && main.getAnimations().length === 0;
  });
  await shot(page, 'swipe-open');
  const glyph = await row.locator('.m-glyph').first().boundingBox();
  const name = await row.locator('.m-row-name').boundingBox();
  assert.ok(glyph.x >= 0, `the icon starts at ${glyph.x} px`);
  assert.ok(name.x >= 0 && name.width > 40, `the name is at ${name.x} px, ${name.width} px wide`);
});

await context.close();

await step('the public share page’s head leaves the room every page’s header leaves', async () => {
  const visitor = await openPhone(browser, cloud, { signedIn: false, path: `/harbex/#/s/${openShare.token}` });
  await visitor.page.locator('.m-pub-name').waitFor({ timeout: 15000 });
  await shot(visitor.page, 'public-share');
  // Every page's header leaves the host's bar its room; the share page's head does too.
  const { head, expected } = await visitor.page.evaluate(() => ({
    head: document.querySelector('.m-pub-head').getBoundingClientRect().height,
    expected: parseFloat(getComputedStyle(document.body).getPropertyValue('--m-header-h')),
  }));
  assert.ok(head >= expected, `the share page's head is ${head} px, the app's headers ${expected} px`);
  await visitor.context.close();
});

await step('the login card’s links are at least 32 px tall, its 显示 toggle 32 px each way', async () => {
  const visitor = await openPhone(browser, cloud, { signedIn: false, path: `/harbex/#/s/${openShare.token}` });
  await visitor.page.locator('.m-pub-name').waitFor({ timeout: 15000 });
  await visitor.page.getByRole('button', { name: '保存到我的文件' }).click();
  const links = visitor.page.locator('.login-links button');
  await links.first().waitFor();
  await shot(visitor.page, 'login-links');
  for (const box of await Promise.all((await links.all()).map((l) => l.boundingBox()))) {
    assert.ok(box.height >= 32, `a login link is ${box.height} px tall`);
  }
  // The password field's 显示 toggle.
  const toggle = visitor.page.getByRole('button', { name: '显示密码' });
  const box = await toggle.boundingBox();
  await shot(visitor.page, 'password-toggle');
  assert.ok(box.width >= 32 && box.height >= 32, `the 显示 toggle is ${box.width}×${box.height} px`);
  await visitor.context.close();
});

assert.deepEqual(errors, []);
await browser.close();
await cloud.close();
finish();
