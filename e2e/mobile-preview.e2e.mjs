// The phone's file viewer, Office editor and collaborators in headless Chromium against the fake
// cloud service (which speaks of itself under a public origin the page cannot reach, so only
// addresses moved onto the page's origin work): text in GB18030, a zero byte, an HTML page that
// reaches nothing of the page, a picture; the editor with its phone chrome hidden, its heartbeat
// on a held clock, and the system back gesture saving once and giving the zoom back; and
// collaborators added through the organisation picker, the next one taking the last right chosen.
/* global document, window, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { expectText } from './support/expect.mjs';
import { openPhone } from './support/phone.mjs';
import { GB18030_BYTES, GB18030_TEXT, png } from './support/previewFiles.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const PUBLIC = 'http://docs.invalid:9';
const cloud = await startFakeCloud({ port: 0, web: webDist, publicOrigin: PUBLIC });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const put = (path, bytes) => control('POST', '/files', { email: DEMO.email, path: `/手机/${path}`, content_base64: Buffer.from(bytes).toString('base64') });
const idOf = async (name) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path.endsWith(`/手机/${name}`)).id;

// Reports to the page what it could reach.
const PAGE = `<!doctype html><meta charset="utf-8"><h1>页面</h1><script>
const r = { ran: true };
try { r.parent = String(parent.document.title); } catch (e) { r.parent = 'blocked'; }
try { r.cookie = document.cookie; } catch (e) { r.cookie = 'blocked'; }
try { localStorage.setItem('k', '1'); r.storage = 'open'; } catch (e) { r.storage = 'blocked'; }
parent.postMessage({ frameReport: r }, '*');
</script>`;
const REPORTS = `(() => {
  window.__frameReports = [];
  window.addEventListener('message', (e) => e.data && e.data.frameReport && window.__frameReports.push(e.data.frameReport));
})();`;

await put('国标.txt', GB18030_BYTES);
await put('零字节.txt', Buffer.from([0x61, 0x00, 0x62]));
await put('页面.html', Buffer.from(PAGE));
await put('图.png', png(300, 200));
await put('报告.docx', Buffer.from('手机上的内容'));

const { step, finish } = stepper();
const browser = await launchChromium();
const { context, page } = await openPhone(browser, cloud, { init: [REPORTS] });
const errors = pageErrors(page);
const screenPage = page.locator('.m-preview');
const shot = (name) => page.screenshot({ path: join(artifacts, `mobile-preview-${name}.png`) });

/** A node deep link, as a chat card opens it: the frame pushes the preview. */
async function openNode(name) {
  const id = await idOf(name);
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, `#/node/${id}`);
  await page.getByRole('button', { name: `返回 ${name}` }).waitFor();
  return id;
}
async function back() {
  await page.goBack();
}
/** Polls the fake service's state, which the page changes by its own requests. */
async function waitUntil(condition, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('condition not reached');
    await new Promise((resolve) => setImmediate(resolve));
  }
}

await step('the phone frame is up', async () => {
  await page.locator('nav[aria-label="主导航"]').waitFor({ timeout: 20000 });
});

await step('a GB18030 text shows its Chinese', async () => {
  await openNode('国标.txt');
  await screenPage.locator('pre.m-pv-text', { hasText: GB18030_TEXT }).waitFor();
  await expectText(screenPage.locator('pre.m-pv-text'), GB18030_TEXT);
  await shot('text');
  await back();
});

await step('a zero byte gives the not-previewable text', async () => {
  await openNode('零字节.txt');
  await screenPage.getByText('这个文件不能预览').waitFor();
  await back();
});

await step('an HTML file runs from its text in a frame that reaches neither the page nor its storage', async () => {
  await openNode('页面.html');
  const frame = screenPage.locator('iframe.m-pv-frame');
  await frame.waitFor();
  assert.equal(await frame.getAttribute('src'), null, 'the signed address never goes into the frame');
  assert.ok(!(await frame.getAttribute('sandbox')).split(' ').includes('allow-same-origin'));
  await page.waitForFunction(() => window.__frameReports.length > 0);
  const [report] = await page.evaluate(() => window.__frameReports);
  assert.deepEqual(report, { ran: true, parent: 'blocked', cookie: 'blocked', storage: 'blocked' });
  assert.equal(await page.evaluate(() => localStorage.getItem('k')), null);
  await shot('html');
  await back();
});

await step('a picture loads from the page origin', async () => {
  await openNode('图.png');
  const img = screenPage.getByRole('img', { name: '图.png' });
  await img.waitFor();
  await page.waitForFunction(() => document.querySelector('img.m-pv-image')?.naturalWidth === 300);
  assert.ok((await img.getAttribute('src')).startsWith(`${cloud.origin}/`));
  await screenPage.getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '图.png' }).waitFor();
  await shot('sheet');
  await page.getByRole('dialog', { name: '图.png' }).getByRole('button', { name: '取消' }).click();
  await back();
});

const office = () => control('GET', '/office');
const editorFrame = () => page.locator('.m-office-edit').frameLocator('iframe[name="frameEditor"]');
const viewport = () => page.evaluate(() => document.querySelector('meta[name="viewport"]').getAttribute('content'));

await step('the editor hides the phone chrome, keeps the toolbar, locks the zoom and beats once a minute', async () => {
  const before = await viewport();
  const id = await openNode('报告.docx');
  await screenPage.frameLocator('iframe[name="frameEditor"]').locator('#doc-body', { hasText: '手机上的内容' }).waitFor();
  await page.clock.install();
  const start = await office();
  await screenPage.getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '报告.docx' }).getByRole('button', { name: '在线编辑' }).click();
  const frame = editorFrame();
  await frame.locator('#doc-body[contenteditable="true"]').waitFor();
  await frame.locator('#harbex-office-mobile').waitFor({ state: 'attached' });
  const shown = (selector) => frame.locator(selector).evaluate((el) => getComputedStyle(el).display !== 'none');
  assert.equal(await shown('#header-logo'), false);
  assert.equal(await shown('.powered-by'), false);
  assert.equal(await shown('#toolbar'), true);
  assert.equal(await viewport(), 'width=device-width, initial-scale=1, viewport-fit=cover');
  assert.notEqual(before, await viewport());
  const beats = async () => (await office()).heartbeats.filter((b) => b.node_id === id).length - start.heartbeats.filter((b) => b.node_id === id).length;
  assert.equal(await beats(), 0);
  await page.clock.runFor(60_000);
  await waitUntil(async () => (await beats()) >= 1);
  assert.equal(await beats(), 1);
  await shot('edit');

  await control('DELETE', '/log');
  await back();
  await page.locator('.m-office-edit').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '返回 报告.docx' }).waitFor();
  assert.equal(await viewport(), before);
  const saves = async () => (await control('GET', '/log?path=/harbex/api/v1/office/edit/')).list.filter((e) => e.method === 'POST' && e.path.endsWith(`/${id}/save`)).length;
  await waitUntil(async () => (await saves()) >= 1);
  assert.equal(await saves(), 1);
  await back();
});

await step('collaborators: added through the picker; after 仅查看, the next person gets 仅查看', async () => {
  const id = await openNode('报告.docx');
  await screenPage.getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog', { name: '报告.docx' }).getByRole('button', { name: '协作者' }).click();
  const collab = page.locator('.m-collab');
  await collab.getByText('还没有协作者').waitFor();
  const add = async (name) => {
    await collab.getByRole('button', { name: '从组织选择' }).click();
    const picker = page.locator('.m-picker');
    await picker.getByRole('button', { name: '返回 选择协作者' }).waitFor();
    await picker.getByRole('searchbox').fill(name);
    await picker.getByRole('treeitem').filter({ hasText: name }).getByRole('button', { name: '选择' }).click();
    await shot('picker');
    await picker.getByRole('button', { name: '确定' }).click();
    await collab.getByRole('button', { name: `${name} 的权限` }).waitFor();
  };
  const grants = async () => {
    const reply = await context.request.get(`${cloud.origin}/harbex/api/v1/nodes/${id}/collaborators`);
    return Object.fromEntries((await reply.json()).data.list.map((c) => [c.name, c.perm]));
  };
  await add('李雷');
  assert.deepEqual(await grants(), { 李雷: 15 });
  await collab.getByRole('button', { name: '李雷 的权限' }).click();
  await page.getByRole('dialog', { name: '李雷 的权限' }).getByRole('button', { name: '仅查看' }).click();
  await collab.getByRole('button', { name: '李雷 的权限', exact: true }).filter({ hasText: '仅查看' }).waitFor();
  assert.deepEqual(await grants(), { 李雷: 1 });
  await add('韩梅梅');
  assert.deepEqual(await grants(), { 李雷: 1, 韩梅梅: 1 });
  await shot('collab');
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await context.close();
await browser.close();
await cloud.close();
process.exit(finish());
