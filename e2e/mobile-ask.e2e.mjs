// The assistant, tags and the screen watermark on a phone in headless Chromium: an answer that
// cites two files carries numbered marks and numbered sources; a question left waiting while the
// overlay is closed puts a live dot on the AI button, then a badge once the answer arrived; a file
// with 20 tags refuses a 21st; and the watermark lets touches through to what lies beneath, its
// tile drawn at twice the CSS size on a device of scale 3.
/* global document, window, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount } from './support/expect.mjs';
import { openPhone } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-ask-${name}.png`) });

const tabBar = (page) => page.getByRole('navigation', { name: '主导航' });
const row = (page, name) => page.locator('.m-row[data-node-id]').filter({ hasText: name }).first();

const api = serviceAs(cloud);

const tree = await fakeTree(cloud, DEMO.email);
const idOf = (path) => tree.find((n) => n.path === path).id;
const plan = idOf('/文档/项目计划.md');
const minutes = idOf('/文档/会议纪要.txt');
const tagged = idOf('/季度数据.csv');
const twenty = Array.from({ length: 20 }, (_, i) => `标签${i + 1}`);
await api('POST', `/nodes/${tagged}/tags`, { tags: twenty });
await api('POST', '/me/tags', { name: '第二十一', color: '#34C77B' });

await control('PATCH', '/users', {
  email: DEMO.email,
  ai_qa: 'enabled',
  screen_watermark: { enabled: true, parts: [{ key: 'name', text: '演示用户' }, { key: 'time' }] },
});
await control('POST', '/ai', {
  hold: true,
  answer: {
    content: '上班时间是九点 [1]，会议在周五 [2]。\n',
    citations: [
      { node_id: plan, name: '项目计划.md', path: '/文档/项目计划.md', locator_text: '第2行', quote: '九点上班' },
      { node_id: minutes, name: '会议纪要.txt', path: '/文档/会议纪要.txt', locator_text: '第1-3行', quote: '周五例会' },
    ],
  },
});

const { context, page, touch } = await openPhone(browser, cloud);
const errors = pageErrors(page);
const orb = () => tabBar(page).getByRole('button', { name: '知识库' });
await tabBar(page).waitFor({ timeout: 15000 });

await step('a question left waiting with the overlay closed: a live dot on the AI button, then a badge', async () => {
  await orb().click();
  const input = page.getByLabel('提问');
  await input.fill('几点上班，什么时候开会');
  await page.getByRole('button', { name: '发送' }).click();
  await page.getByText('正在查找文档').waitFor();
  await page.getByRole('button', { name: '返回 知识库' }).click();
  await page.getByTestId('orb-live').waitFor();
  await shot(page, 'waiting');
  // The page says it is looking as it sends: the question may still be on its way.
  await eventually(async () => assert.equal((await control('GET', '/ai')).held, 1));
  await control('POST', '/ai/release');
  await page.getByTestId('orb-done').waitFor({ timeout: 15000 });
  await expectCount(page.getByTestId('orb-live'), 0);
  await shot(page, 'answered');
});

await step('the answer citing two files carries numbered marks and numbered sources', async () => {
  await orb().click();
  const answer = page.locator('.m-ask-a').last();
  await answer.locator('.m-ask-sources').waitFor({ timeout: 15000 });
  await expectCount(page.getByTestId('orb-done'), 0, 'opening the overlay leaves the badge');
  await eventually(async () => assert.deepEqual(await answer.locator('sup.ask-ref').allInnerTexts(), ['1', '2']));
  await eventually(async () => assert.deepEqual(await answer.locator('.m-ask-source').allInnerTexts(), ['1 《项目计划.md》 第2行', '2 《会议纪要.txt》']));
  await shot(page, 'citations');
  await answer.locator('sup.ask-ref').first().click();
  await page.locator('.m-cover').waitFor();
  await page.goBack();
  await page.getByRole('button', { name: '返回 知识库' }).click();
});

await step('a file with 20 tags refuses a 21st', async () => {
  await tabBar(page).locator('.m-tab').filter({ hasText: '个人空间' }).click();
  const target = row(page, '季度数据.csv');
  await target.waitFor({ timeout: 15000 });
  await touch.swipeLeft(target);
  await target.getByRole('button', { name: '更多' }).click();
  await page.locator('.m-action').filter({ hasText: /^标签$/ }).click();
  await page.locator('.m-tags-node').filter({ hasText: '季度数据.csv' }).waitFor();
  await expectCount(page.locator('.m-tags > .m-tags-pills .m-tag-pill'), 20);
  await page.getByRole('button', { name: '选择标签' }).click();
  await page.getByRole('dialog', { name: '选择标签' }).getByRole('button', { name: '第二十一' }).click();
  await page.locator('.m-toast').filter({ hasText: '最多 20 个标签' }).waitFor();
  await shot(page, 'tags-refused');
  const node = await api('GET', `/nodes/${tagged}`);
  assert.equal(node.tags.length, 20);
  await page.goBack();
  await tabBar(page).waitFor();
});

await step('the watermark takes no touches; at device scale 3 its tile shows at half its pixel size', async () => {
  const layer = page.locator('.m-watermark');
  await layer.waitFor({ state: 'attached' });
  const facts = await layer.evaluate((el) => {
    const style = getComputedStyle(el);
    const svg = decodeURIComponent(style.backgroundImage);
    return {
      pointer: style.pointerEvents,
      select: style.userSelect,
      inert: el.hasAttribute('inert'),
      size: style.backgroundSize,
      width: Number(/width="(\d+)"/.exec(svg)?.[1]),
      height: Number(/height="(\d+)"/.exec(svg)?.[1]),
      covers: el.getBoundingClientRect().width === window.innerWidth && el.getBoundingClientRect().height === window.innerHeight,
      dpr: window.devicePixelRatio,
      text: el.dataset.text,
    };
  });
  assert.equal(facts.dpr, 3);
  assert.equal(facts.pointer, 'none');
  assert.equal(facts.select, 'none');
  assert.ok(facts.inert && facts.covers, JSON.stringify(facts));
  assert.match(facts.text, /^演示用户 · \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
  assert.equal(facts.size, `${facts.width / 2}px ${facts.height / 2}px`);
  const mine = tabBar(page).locator('.m-tab').filter({ hasText: '我的' });
  const box = await mine.boundingBox();
  const under = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.m-tab')?.textContent ?? null, [box.x + box.width / 2, box.y + box.height / 2]);
  assert.equal(under, '我的');
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await mine.and(page.locator('.on')).waitFor();
  await shot(page, 'watermark');
});

assert.deepEqual(errors, []);
await context.close();
await browser.close();
await cloud.close();
process.exit(finish());
