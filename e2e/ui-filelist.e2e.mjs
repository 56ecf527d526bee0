// Browser checks of the interface package on its harness page: the marquee selection, menu and
// pop-over placement in a narrow window, and screenshots of the file list in both modes.
/* global document, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { launchChromiumProfile, pageErrors } from './support/chromium.mjs';
import { eventually, expectCount, expectText } from './support/expect.mjs';
import { reporter } from './support/report.mjs';
import { artifactsDir } from './support/repo.mjs';
import { startHarness } from './support/servers.mjs';

const artifacts = artifactsDir();
const { step, finish } = reporter();
const harness = await startHarness('packages/ui/harness');
const base = harness.url;

const { context, page } = await launchChromiumProfile({
  // Real scroll bars, so that their look is checked and captured.
  ignoreDefaultArgs: ['--hide-scrollbars'],
  viewport: { width: 1280, height: 800 },
  deviceScaleFactor: 1,
});
const errors = pageErrors(page, { console: true });

async function open(query, size = { width: 1280, height: 800 }) {
  await page.setViewportSize(size);
  await page.goto(`${base}${query}`);
  await page.waitForSelector('.sidebar');
}
const selected = () => page.getByTestId('selected').textContent();
// The page under test writes the selection here once it has handled the pointer.
const expectSelected = (ids, message) => expectText(page.getByTestId('selected'), ids, message);
const centre = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};
const inWindow = (b, w, h, margin = 8) => b.x >= margin - 0.5 && b.y >= margin - 0.5 && b.x + b.width <= w - margin + 0.5 && b.y + b.height <= h - margin + 0.5;

try {
  await step('list mode draws with the theme and is captured', async () => {
    await open('?mode=list&selected=f2');
    await page.waitForSelector('tbody tr');
    const font = await page.evaluate(() => getComputedStyle(document.body).fontSize);
    assert.equal(font, '14px');
    const sidebarWidth = await page.locator('.sidebar').evaluate((el) => el.getBoundingClientRect().width);
    assert.equal(sidebarWidth, 204);
    const topbar = await page.locator('.topbar').evaluate((el) => el.getBoundingClientRect().height);
    assert.equal(topbar, 56);
    const primary = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--primary').trim());
    assert.equal(primary, '#2b6fff');
    const bar = await page.locator('.h-content').evaluate((el) => el.offsetWidth - el.clientWidth);
    assert.equal(bar, 6, 'scroll bars are 6 px');
    await page.locator('[data-node-id="f1"] td.c-time').hover();
    await page.screenshot({ path: join(artifacts, 'ui-filelist-list.png') });
  });

  await step('a press moved under 5 px is a click; from 5 px it draws a marquee that selects overlapping rows', async () => {
    await open('?mode=list');
    const start = await centre(page.locator('[data-node-id="d2"] td.c-time'));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 3, start.y + 3);
    assert.equal(await page.locator('.marquee').count(), 0, 'no marquee below 5 px');
    await page.mouse.up();
    await expectSelected('d2', 'a short drag is a click');

    const from = await centre(page.locator('[data-node-id="d3"] td.c-time'));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 3, from.y + 4);
    await expectCount(page.locator('.marquee'), 1, 'a marquee at 5 px');
    const to = await centre(page.locator('[data-node-id="f2"] td.c-time'));
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await expectSelected('d3,f1,f2');
    await page.mouse.move(to.x, from.y + 2, { steps: 2 });
    await expectSelected('d3', 'the selection follows the marquee back');
    await page.mouse.up();
    await expectCount(page.locator('.marquee'), 0, 'the marquee goes on release');
    await expectSelected('d3');

    // With ctrl held the marquee adds to what was selected.
    const far = await centre(page.locator('[data-node-id="f5"] td.c-time'));
    await page.keyboard.down('Control');
    await page.mouse.move(far.x, far.y);
    await page.mouse.down();
    await page.mouse.move(far.x, far.y + 60, { steps: 3 });
    await page.mouse.up();
    await page.keyboard.up('Control');
    await expectSelected('d3,f5,f6');
  });

  await step('a real double click opens once', async () => {
    await open('?mode=list');
    await page.locator('[data-node-id="f4"] td.c-time').dblclick();
    await expectText(page.getByTestId('opened'), 'f4');
    await expectSelected('f4');
  });

  await step('grid mode draws cards, the marquee selects them, and is captured', async () => {
    await open('?mode=grid');
    await page.waitForSelector('.card');
    const a = await page.locator('[data-node-id="d1"]').boundingBox();
    const b = await page.locator('[data-node-id="f1"]').boundingBox();
    // Start in the gap above the first card row, drag down over two cards.
    await page.mouse.move(a.x + a.width / 2, a.y - 6);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + 10, { steps: 5 });
    await page.mouse.up();
    await eventually(async () => {
      const sel = (await selected()).split(',');
      assert.ok(sel.includes('d1') && sel.includes('f1'), `selected ${sel}`);
    });
    await page.locator('[data-node-id="f2"]').hover();
    await page.screenshot({ path: join(artifacts, 'ui-filelist-grid.png') });
  });

  await step('the row "更多" menu stays inside the window and opens above near the bottom', async () => {
    await open('?mode=list', { width: 1280, height: 520 });
    const content = page.locator('.h-content');
    await content.evaluate((el) => (el.scrollTop = el.scrollHeight));
    const rows = page.locator('tbody tr');
    const last = rows.nth((await rows.count()) - 1);
    await last.hover();
    const btn = last.getByRole('button', { name: '更多' });
    const bb = await btn.boundingBox();
    await btn.click();
    const menu = page.getByRole('menu', { name: '更多' });
    const mb = await menu.boundingBox();
    assert.ok(mb.y + mb.height <= bb.y, 'menu above the button');
    assert.ok(inWindow(mb, 1280, 520), `menu inside ${JSON.stringify(mb)}`);
    assert.ok(Math.abs(mb.x + mb.width - (bb.x + bb.width)) <= 1, 'right edges aligned');
    await content.evaluate((el) => el.scrollBy(0, -20));
    await menu.waitFor({ state: 'detached', timeout: 2000 });
  });

  await step('menus and pop-overs at a narrow window width stay inside the window', async () => {
    const W = 300;
    const H = 640;
    await open('?view=controls', { width: W, height: H });
    for (const probe of ['probe-top-right', 'probe-bottom-right']) {
      const btn = page.getByTestId(probe).getByRole('button', { name: '更多' });
      await btn.click();
      const menu = page.getByRole('menu', { name: '更多' });
      const mb = await menu.boundingBox();
      const bb = await btn.boundingBox();
      assert.ok(inWindow(mb, W, H), `${probe}: ${JSON.stringify(mb)}`);
      if (probe === 'probe-top-right') assert.ok(Math.abs(mb.y - (bb.y + bb.height + 4)) <= 1, 'opens 4 px below');
      else assert.ok(mb.y + mb.height <= bb.y, 'opens above near the bottom');
      await page.keyboard.press('Escape');
      await expectCount(menu, 0);
    }

    await page.getByRole('button', { name: '我的标签' }).click();
    const pop = page.getByRole('menu', { name: '我的标签' });
    const pb = await pop.boundingBox();
    assert.equal(Math.round(pb.width), 216);
    assert.ok(pb.x >= 8 && pb.x + pb.width <= W - 8, `tag pop-over ${JSON.stringify(pb)}`);
    await page.screenshot({ path: join(artifacts, 'ui-narrow-tags.png') });
    await page.mouse.click(4, 4);
    await expectCount(pop, 0, 'closes on a press outside');

    const sel = page.getByTestId('probe-select').getByRole('button', { name: '排序方式' });
    await sel.click();
    const list = page.getByRole('listbox', { name: '排序方式' });
    const lb = await list.boundingBox();
    const sb = await sel.boundingBox();
    assert.ok(lb.y + lb.height <= sb.y, `list shifted above the button ${JSON.stringify(lb)}`);
    assert.ok(lb.x >= 8 && lb.width >= 132, `list ${JSON.stringify(lb)}`);
    await page.screenshot({ path: join(artifacts, 'ui-narrow-select.png') });
    await page.getByRole('option', { name: '大小' }).click();
    await expectCount(list, 0);
  });

  await step('the tag pop-over re-places itself on resize', async () => {
    await open('?view=controls', { width: 1280, height: 800 });
    const entry = page.getByRole('button', { name: '我的标签' });
    await entry.click();
    const pop = page.getByRole('menu', { name: '我的标签' });
    const eb = await entry.boundingBox();
    assert.equal(Math.round((await pop.boundingBox()).x), Math.round(eb.x + eb.width + 8), 'opens 8 px right of the entry');
    await page.setViewportSize({ width: 300, height: 500 });
    await page.waitForFunction(() => {
      const el = document.querySelector('.tag-pop');
      return el && el.getBoundingClientRect().right <= 292;
    });
  });

  await step('dialogs, toasts and tips draw with the theme', async () => {
    await open('?view=dialogs');
    await page.waitForSelector('.modal');
    await expectCount(page.locator('.toast'), 3);
    const toastTop = await page.locator('.toasts').evaluate((el) => el.getBoundingClientRect().top);
    assert.equal(toastTop, 70);
    await page.locator('.modal').getByRole('button', { name: '下载' }).hover();
    await page.getByRole('tooltip').waitFor();
    const tip = await page.getByRole('tooltip').boundingBox();
    const btn = await page.locator('.modal').getByRole('button', { name: '下载' }).boundingBox();
    assert.ok(tip.y + tip.height <= btn.y, 'tip above the button');
    await page.screenshot({ path: join(artifacts, 'ui-dialogs.png') });
  });

  await step('no page errors', async () => {
    assert.deepEqual(errors, []);
  });
} finally {
  await context.close();
  await harness.close();
}

process.exit(finish());
