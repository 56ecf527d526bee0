// The preview pane in headless Chromium against the fake cloud service: Markdown rendered with
// the file's markup shown as text, an HTML page in a frame that reaches nothing of the page,
// text in GB18030, with a byte-order mark, over the cut and with a zero byte, the size guard,
// a picture, a sound, a PDF, a file updated while it is open, and Escape.
/* global document, window -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute, expectCount, expectText } from './support/expect.mjs';
import { GB18030_BYTES, GB18030_TEXT, MARKDOWN, pdf, png, wav } from './support/previewFiles.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { previewPane } from './support/previewPane.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const put = (path, bytes) => control('POST', '/files', { email: DEMO.email, path: `/预览/${path}`, content_base64: Buffer.from(bytes).toString('base64') });

// Reports to the page what it could reach; a fetch to the service goes out marked for the log.
const PAGE = `<!doctype html><meta charset="utf-8"><h1>页面</h1><script>
const r = { ran: true };
try { r.parent = String(parent.document.title); } catch (e) { r.parent = 'blocked'; }
try { r.cookie = document.cookie; } catch (e) { r.cookie = 'blocked'; }
try { localStorage.setItem('k', '1'); r.storage = 'open'; } catch (e) { r.storage = 'blocked'; }
try { r.bridge = typeof parent.__HARBEX_SHELL__; } catch (e) { r.bridge = 'blocked'; }
try { r.popup = window.open('/harbex/api/v1/auth/me?probe=popup') ? 'opened' : 'blocked'; } catch (e) { r.popup = 'blocked'; }
const link = Object.assign(document.createElement('a'), { href: '/harbex/api/v1/auth/me?probe=popup-link', target: '_blank' });
document.body.appendChild(link).click();
fetch('/harbex/api/v1/auth/me?probe=frame', { credentials: 'include' })
  .then((res) => 'status ' + res.status, (e) => 'failed')
  .then((f) => { r.fetch = f; parent.postMessage({ frameReport: r }, '*'); });
</script>`;

const LONG = 'a'.repeat(200_001);
// Seeded once the realtime channel is open: each file's event then arrives in order.
async function seed() {
  await put('说明.md', Buffer.from(MARKDOWN));
  await put('页面.html', Buffer.from(PAGE));
  await put('国标.txt', GB18030_BYTES);
  await put('带BOM.txt', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('第一行')]));
  await put('很长.txt', Buffer.from(LONG));
  await put('二进制.txt', Buffer.from([0x61, 0x00, 0x62]));
  await control('POST', '/files', { email: DEMO.email, path: '/预览/过大.txt', size: 3 * 1024 * 1024 });
  await put('图.png', png(37, 21));
  await put('音.wav', wav(0.5));
  await put('文档.pdf', pdf('Harbex preview'));
  await put('笔记.txt', Buffer.from('第一版'));
}
const idOf = async (name) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path.endsWith(`/${name}`))?.id;

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);
const addressCalls = [];
page.on('request', (r) => {
  const url = new URL(r.url());
  if (url.pathname.startsWith('/harbex/api/v1/preview/url/')) addressCalls.push(url.pathname.split('/').pop());
});
await page.addInitScript(() => {
  window.__frameReports = [];
  window.addEventListener('message', (e) => e.data && e.data.frameReport && window.__frameReports.push(e.data.frameReport));
});

const { pane, row, open } = previewPane(page);

await step('signing in and entering the folder of previews', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
  await seed();
  await row('预览').dblclick();
  await row('笔记.txt').waitFor();
});

await step('a file updated while it is open shows its new content', async () => {
  await open('笔记.txt');
  await pane.locator('.pv-text', { hasText: '第一版' }).waitFor();
  const id = await idOf('笔记.txt');
  const before = addressCalls.filter((a) => a === id).length;
  await put('笔记.txt', Buffer.from('第二版'));
  await pane.locator('.pv-text', { hasText: '第二版' }).waitFor({ timeout: 10000 });
  assert.equal(addressCalls.filter((a) => a === id).length, before + 1, 'a new signed address');
});

await step('an update of the open file in the middle of a burst of others still shows', async () => {
  await pane.locator('.pv-text', { hasText: '第二版' }).waitFor();
  // Three updates within a moment: the open file's is neither the first nor the last.
  await put('国标.txt', GB18030_BYTES);
  await put('笔记.txt', Buffer.from('第三版'));
  await put('带BOM.txt', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('第一行')]));
  await pane.locator('.pv-text', { hasText: '第三版' }).waitFor({ timeout: 15000 });
});

await step('a Markdown file opens rendered beside the list, its markup shown as text', async () => {
  await open('说明.md');
  const md = pane.locator('.pv-markdown');
  await md.locator('h1', { hasText: '周报标题' }).waitFor();
  await expectCount(md.locator('ul > li'), 2);
  await expectText(md.locator('table th').first(), '名称');
  await expectText(md.locator('.pv-md-code.has-lang .pv-md-lang'), 'js');
  const text = await md.textContent();
  assert.ok(text.includes('<script>window.__owned = "script"</script>'), text);
  assert.ok(text.includes('<img src=x onerror='), text);
  assert.ok(text.includes('[点我](javascript:window.__owned=1)'), text);
  assert.equal(await md.locator('script, img, a').count(), 0);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  await page.screenshot({ path: join(artifacts, 'web-preview-markdown.png') });
});

await step('源码 shows the raw file, and another file opens in 预览 again', async () => {
  await pane.getByRole('group', { name: '显示方式' }).getByRole('button', { name: '源码' }).click();
  await expectText(pane.locator('.pv-text'), MARKDOWN);
  // The page's own requests are checked next: the log starts before it can send one.
  await control('DELETE', '/log');
  await open('页面.html');
  await expectAttribute(pane.getByRole('button', { name: '预览' }), 'aria-pressed', 'true');
});

await step('an HTML page runs in its own sandbox: no parent, cookies, storage, session or pop-up', async () => {
  const popups = [];
  context.on('page', (opened) => popups.push(opened.url()));
  const frame = pane.locator('iframe.pv-frame');
  await frame.waitFor();
  assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-forms allow-modals');
  assert.equal(await frame.getAttribute('src'), null, 'the signed address never goes into the frame');
  await page.waitForFunction(() => window.__frameReports.length > 0);
  const [report] = await page.evaluate(() => window.__frameReports);
  assert.deepEqual(
    { ...report, fetch: undefined },
    { ran: true, parent: 'blocked', cookie: 'blocked', storage: 'blocked', bridge: 'blocked', popup: 'blocked', fetch: undefined },
  );
  const asked = (await control('GET', '/log?path=/harbex/api/v1/auth/me')).list;
  // The link was followed, if at all, before the frame's own request that came after it.
  assert.deepEqual({ popups, requests: asked.filter((e) => String(e.query.probe).startsWith('popup')) }, { popups: [], requests: [] });
  const probes = asked.filter((e) => e.query.probe === 'frame');
  assert.ok(probes.length > 0, 'the frame asked the service');
  for (const probe of probes) {
    assert.equal(probe.auth, 'none', JSON.stringify(probe));
    assert.equal(probe.headers.cookie, undefined, JSON.stringify(probe));
  }
  assert.equal(await page.evaluate(() => localStorage.getItem('k')), null);
  await eventually(async () => assert.ok(await pane.getByRole('button', { name: '浏览器打开' }).isEnabled()));
  await page.screenshot({ path: join(artifacts, 'web-preview-html.png') });
});

await step('text in GB18030 and with a byte-order mark reads correctly', async () => {
  await open('国标.txt');
  await pane.locator('.pv-text', { hasText: GB18030_TEXT }).waitFor();
  await expectText(pane.locator('.pv-text'), GB18030_TEXT);
  await open('带BOM.txt');
  await pane.locator('.pv-text', { hasText: '第一行' }).waitFor();
  await expectText(pane.locator('.pv-text'), '第一行');
});

await step('a text of 200,001 characters shows its first 200,000 and the cut note', async () => {
  await open('很长.txt');
  await pane.locator('.pv-cut').waitFor();
  await expectText(pane.locator('.pv-cut'), '文本过长，仅预览前 200,000 字');
  await eventually(async () => assert.equal((await pane.locator('.pv-text').textContent()).length, 200_000));
});

await step('a zero byte shows the not-text note; a text over the size guard asks for no address', async () => {
  await open('二进制.txt');
  await pane.getByText('此文件不是可预览的文本').waitFor();
  const big = await idOf('过大.txt');
  await pane.getByRole('button', { name: '关闭', exact: true }).click();
  const refused = page.locator('.toast').filter({ hasText: '该文件不支持在线预览，请点击下载图标下载' });
  for (let attempt = 1; !(await refused.count()); attempt += 1) {
    await row('过大.txt').dblclick();
    await refused.waitFor({ timeout: 3000 }).catch((error) => {
      if (attempt === 3) throw error;
    });
  }
  await expectCount(pane, 0);
  assert.ok(!addressCalls.includes(big), `address asked for ${big}`);
});

await step('a picture has its natural width; a sound reaches its metadata; a PDF loads in a frame', async () => {
  await open('图.png');
  const img = pane.locator('.pv-media img');
  await page.waitForFunction(() => document.querySelector('.pv-media img')?.complete);
  assert.equal(await img.evaluate((el) => el.naturalWidth), 37);
  await open('音.wav');
  await page.waitForFunction(() => (document.querySelector('.pv-media audio')?.readyState ?? 0) >= 1);
  const duration = await pane.locator('audio').evaluate((el) => el.duration);
  assert.ok(Math.abs(duration - 0.5) < 0.05, `duration ${duration}`);
  const pdfReply = page.waitForResponse((r) => r.url().includes('/inline/') && decodeURIComponent(r.url()).includes('文档.pdf'));
  await open('文档.pdf');
  const reply = await pdfReply;
  assert.equal(reply.headers()['content-type'], 'application/pdf');
  assert.equal(await pane.locator('iframe.pv-frame').getAttribute('sandbox'), null);
  await page.screenshot({ path: join(artifacts, 'web-preview-pdf.png') });
});

await step('Escape closes the pane', async () => {
  await page.keyboard.press('Escape');
  await pane.waitFor({ state: 'detached' });
  await row('说明.md').waitFor();
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
