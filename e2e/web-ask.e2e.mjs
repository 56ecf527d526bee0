// The knowledge-base assistant in headless Chromium against the fake cloud service: a first
// question creating a conversation at the top, the answer typed in with numbered markers for two
// cited files and a marker opening its file's preview, an answer held while the user is on
// another page (the sidebar shows waiting, then done, and the answer is in place on return), and
// a question timing out under a controlled page clock with a resend.
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectCount, expectText, expectTexts } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
await control('PATCH', '/users', { email: DEMO.email, ai_qa: 'enabled' });
await control('POST', '/files', { email: DEMO.email, path: '/制度/考勤制度.md', content: '# 考勤\n\n考勤制度：每天九点上班，前台打卡。\n' });
await control('POST', '/files', { email: DEMO.email, path: '/制度/员工手册.txt', content: '第一章 总则\n考勤制度以本手册为准，迟到三次记一次事假。\n' });

const { step, finish } = stepper();
const browser = await launchChromium();

async function signedInPage() {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  return { context, page };
}
async function signIn(page) {
  await signInWeb(page, cloud);
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
}
const sidebar = (page) => page.locator('.sidebar');
const askEntry = (page) => sidebar(page).locator('.sb-item').filter({ hasText: '知识库' });
const composer = (page) => page.getByRole('textbox', { name: '问题' });
const ask = async (page, text) => {
  await composer(page).fill(text);
  await composer(page).press('Enter');
};

const { page } = await signedInPage();
const errors = pageErrors(page);

await step('a first question creates a conversation at the top and its answer types in', async () => {
  await signIn(page);
  await askEntry(page).click();
  await page.getByText('向知识库提问').waitFor();
  await page.getByRole('button', { name: '对话模型' }).waitFor();
  await ask(page, '公司考勤制度是什么？');
  await page.locator('.ask-conversation').first().filter({ hasText: '公司考勤制度是什么？' }).waitFor();
  await expectText(page.locator('.ask-conversation.current'), '公司考勤制度是什么？×');
  // Typed in: the answer is partly shown first, the sources only once it is whole.
  await page.locator('.ask-answer[aria-busy="true"]').waitFor();
  assert.equal(await page.locator('.ask-answer[aria-busy="true"] .ask-sources').count(), 0);
  await page.locator('.ask-answer[aria-busy="false"] .ask-sources').waitFor({ timeout: 10000 });
  await expectTexts(page.locator('.ask-source'), ['1 《考勤制度.md》 第3行', '2 《员工手册.txt》 第2行']);
  await expectTexts(page.locator('.ask-answer .ask-ref'), ['1', '2']);
  await page.screenshot({ path: join(artifacts, 'web-ask-answer.png') });
});

await step('a citation marker opens its file in the preview pane', async () => {
  await page.locator('.ask-answer .ask-ref', { hasText: '2' }).click();
  const pane = page.getByRole('region', { name: '预览 员工手册.txt' });
  await pane.locator('.pv-text', { hasText: '迟到三次' }).waitFor();
  await pane.getByRole('button', { name: '关闭', exact: true }).click();
  await pane.waitFor({ state: 'detached' });
  await page.locator('.ask-source').first().waitFor();
});

await step('an answer held while the user is away: waiting, then done, and in place on return', async () => {
  const view = await page.locator('.ask-view').elementHandle();
  await control('POST', '/ai', { hold: true });
  await ask(page, '员工手册怎么规定迟到？');
  await page.getByText('正在查找文档').waitFor();
  await sidebar(page).getByRole('button', { name: '我的文件' }).click();
  await page.locator('[data-node-id]').filter({ hasText: '制度' }).first().waitFor();
  await askEntry(page).locator('.signal.waiting').waitFor();
  await page.screenshot({ path: join(artifacts, 'web-ask-waiting.png') });
  // The page says it is looking as it sends: the question may still be on its way.
  await eventually(async () => assert.equal((await control('GET', '/ai')).held, 1));
  assert.equal((await control('POST', '/ai/release')).released, 1);
  await askEntry(page).locator('.signal.done').waitFor();
  await askEntry(page).click();
  await expectCount(askEntry(page).locator('.signal'), 0);
  await page.locator('.ask-question', { hasText: '员工手册怎么规定迟到？' }).waitFor();
  await page.locator('.ask-answer').nth(1).locator('.ask-sources').waitFor({ timeout: 10000 });
  assert.equal(await view.evaluate((el) => el.isConnected), true, 'the view stayed mounted');
  await expectCount(page.locator('.ask-question'), 2);
  await control('POST', '/ai', { hold: false });
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

await step('a question that times out under a controlled clock fails with a resend', async () => {
  const { page: timed } = await signedInPage();
  const timedErrors = pageErrors(timed);
  await timed.clock.install();
  await signIn(timed);
  await askEntry(timed).click();
  await timed.getByRole('button', { name: '新对话' }).click();
  await control('POST', '/ai', { hold: true });
  await ask(timed, '考勤制度');
  await timed.getByText('正在查找文档').waitFor();
  await timed.clock.fastForward(115_000);
  await timed.locator('.ask-failed', { hasText: '请求超时，请重试' }).waitFor();
  await control('POST', '/ai', { hold: false });
  await timed.screenshot({ path: join(artifacts, 'web-ask-timeout.png') });
  await timed.getByRole('button', { name: '重新发送' }).click();
  await timed.getByRole('dialog', { name: '重新发送' }).getByRole('button', { name: '重新发送' }).click();
  await timed.locator('.ask-answer:not(.failed)').waitFor();
  await expectCount(timed.locator('.ask-failed'), 0);
  await expectCount(timed.locator('.ask-question'), 1);
  assert.deepEqual(timedErrors, []);
});

await browser.close();
await cloud.close();
process.exit(finish());
