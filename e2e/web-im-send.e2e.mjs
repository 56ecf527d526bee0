// Send-to-chat inside the IM host, in headless Chromium: a User-Agent with the IM client's marker
// and an init script standing in for the client's native object, answering the bridge shim's
// messages (a configuration is accepted when it carries the service's signature fields; the chat
// chooser answers with the recipients the test sets). The fake service signs the page and keeps
// the cards sent.
/* global window, document, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const { step, finish } = stepper();
const browser = await launchChromium();

const IM_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 tinglan(ABC_1) macos';

// The IM client's native object. Requests arrive as JSON text; each gets one answer on a later
// turn through the shim's entry object. `window.__im` records them and holds the test's choices.
const IM_CLIENT = `(() => {
  const im = (window.__im = { requests: [], configured: false, refuseOnce: false, chosen: { users: [] } });
  const answer = (requestId, code, data, message) =>
    setTimeout(() => window.__vexilJSSDK__.resolve(JSON.stringify({ requestId, code, data, message: message || '' })), 0);
  window.VexilJSSDK = {
    postMessage(text) {
      const request = JSON.parse(text);
      im.requests.push(request);
      const p = request.params || {};
      if (request.method === 'config') {
        const complete = p.appKey && p.signature && p.nonceStr && p.timestamp && p.url && Array.isArray(p.jsApiList);
        im.configured = !!complete;
        if (complete) answer(request.requestId, 0, { expiresAt: Date.now() + 3600 * 1000 });
        else answer(request.requestId, -5, {}, 'CONFIG_REQUIRED');
        return;
      }
      if (request.method === 'chooseChat') {
        if (!im.configured || im.refuseOnce) {
          im.refuseOnce = false;
          answer(request.requestId, -5, {}, 'NOT_CONFIGURED');
          return;
        }
        answer(request.requestId, 0, im.chosen);
        return;
      }
      answer(request.requestId, 0, {});
    },
  };
})();`;

const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, userAgent: IM_UA });
await context.addInitScript(IM_CLIENT);
const login = await context.request.post(`${cloud.origin}/harbex/api/v1/auth/email/login`, { data: { email: DEMO.email, password: DEMO.password } });
assert.equal((await login.json()).code, 0);
const page = await context.newPage();
const errors = pageErrors(page);

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const toast = (text) => page.locator('.toast').filter({ hasText: text }).first();
const methods = (name) => page.evaluate((n) => window.__im.requests.filter((r) => r.method === n).length, name);
const cards = async () => (await control('GET', '/im/cards')).list;
const configs = async () => (await control('GET', '/im/configs')).list;

async function sendToChat(name) {
  await row(name).getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '发送到会话' }).click();
}

await step('inside the IM host the file rows offer 发送到会话 with their actions always shown', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await row('季度数据.csv').waitFor({ timeout: 15000 });
  assert.equal(await page.evaluate(() => document.body.classList.contains('im-shell')), true);
  const actions = row('季度数据.csv').locator('.row-actions');
  assert.notEqual(await actions.evaluate((el) => getComputedStyle(el).visibility), 'hidden');
  await row('季度数据.csv').getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '发送到会话' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'web-im-send-menu.png') });
  await page.keyboard.press('Escape');
});

await step('choosing recipients signs the page once and sends one file card', async () => {
  await page.evaluate(() => (window.__im.chosen = { users: ['101', '102'], groups: [{ sessionId: '9001', type: 2 }] }));
  await sendToChat('季度数据.csv');
  await toast('已发送').waitFor();
  const sent = await cards();
  assert.equal(sent.length, 1);
  assert.deepEqual([sent[0].name, sent[0].users, sent[0].groups], ['季度数据.csv', ['101', '102'], ['9001']]);
  const signed = await configs();
  assert.equal(signed.length, 1);
  assert.equal(signed[0].url, `${cloud.origin}/harbex/`);
  assert.equal(await methods('config'), 1);
});

await step('a partial failure counts the failed and the unusable recipients', async () => {
  await control('POST', '/im/fail', { ids: ['102'] });
  await page.evaluate(() => (window.__im.chosen = { users: ['101', '102', 'not-a-user'] }));
  await sendToChat('欢迎使用汀岚云盘.txt');
  await toast('已发送，2 个失败').waitFor();
  await page.screenshot({ path: join(artifacts, 'web-im-send-partial.png') });
  const sent = await cards();
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[1].failed, ['102']);
  assert.equal((await configs()).length, 1, 'the kept configuration was used again');
});

await step('a NOT_CONFIGURED answer leads to exactly one new signature and one more chooser', async () => {
  const choosersBefore = await methods('chooseChat');
  await page.evaluate(() => {
    window.__im.refuseOnce = true;
    window.__im.chosen = { users: ['103'] };
  });
  await sendToChat('季度数据.csv');
  await page.waitForFunction(() => document.querySelectorAll('.toast').length > 0 && [...document.querySelectorAll('.toast')].some((t) => t.textContent.trim().endsWith('已发送')));
  // A toast of the first step's send may still be up: the counts are what this send leaves.
  await eventually(async () => {
    assert.equal((await configs()).length, 2);
    assert.equal(await methods('config'), 2);
    assert.equal((await methods('chooseChat')) - choosersBefore, 2);
    assert.equal((await cards()).length, 3);
  });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
