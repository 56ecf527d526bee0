// Office documents in headless Chromium against the fake cloud service and its stand-in document
// server, the service speaking of itself under a public origin the page cannot reach (so only
// addresses moved onto the page's origin work): the read-only preview with the configuration as
// issued plus its token, the branding hidden inside the editor's frame, a new revision making a
// new preview, preview switched off, editing saved exactly once however the editor closes, a
// refused save through every way out (without edits the editor closes and a toast tells it;
// with edits it stays with the reason, 重试保存 and 不保存，直接关闭), the editor's service worker
// released at boot, the wizard, the editor edited and closed by keyboard alone, and the
// heartbeats on a controlled clock. Last, the page as the desktop shell shows it (its bridge
// naming a document origin of another host): the editor is built in the editor page there and
// fills its stage, a hostile editor script reaches neither the page, its storage nor its cookies,
// and an edit still saves a version.
/* global window, document, DocsAPI, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { previewPane } from './support/previewPane.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';
import { hostileOutcome, hostilePrelude } from '../testing/fake-cloud/src/docserver/hostile.js';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const PUBLIC = 'http://docs.invalid:9';
const cloud = await startFakeCloud({ port: 0, web: webDist, publicOrigin: PUBLIC });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const put = (path, content) => control('POST', '/files', { email: DEMO.email, path: `/办公/${path}`, content });
const office = () => control('GET', '/office');
const node = async (name) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path.endsWith(`/${name}`));
const saves = async (id) => (await control('GET', '/log?path=/harbex/api/v1/office/edit/')).list.filter((e) => e.method === 'POST' && e.path === `/harbex/api/v1/office/edit/${id}/save`);

const { step, finish } = stepper();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);

const { pane, row, open: openPreview } = previewPane(page);
const editor = page.locator('.office-edit');
const frameOf = (scope) => scope.frameLocator('iframe[name="frameEditor"]');
const stats = () => page.evaluate(() => ({ ...DocsAPI.stats }));

// Opens the editor from the preview, types into the document and waits until the server has it.
const editAndType = async (name, text) => {
  await openPreview(name);
  await pane.getByRole('button', { name: '在线编辑' }).click();
  await editor.waitFor();
  const body = frameOf(editor).locator('#doc-body[contenteditable="true"]');
  await body.waitFor();
  await body.click();
  await page.keyboard.press('End');
  await page.keyboard.type(text);
  await frameOf(editor).locator('#state', { hasText: '已同步' }).waitFor();
};

await step('signing in and entering the office folder', async () => {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(DEMO.email);
  await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.locator('.chip.rt.on').waitFor({ timeout: 15000 });
  await put('报告.docx', '第一版内容');
  await put('独占.docx', '独占的内容');
  await row('办公').dblclick();
  await row('报告.docx').waitFor();
});

await step('the read-only preview gets the configuration as issued plus its token, on the page origin', async () => {
  const issued = page.waitForResponse((r) => r.url().includes('/harbex/api/v1/preview/office/'));
  await openPreview('报告.docx');
  const session = (await (await issued).json()).data;
  assert.equal(session.document_server, `${PUBLIC}/harbex/api/v1/office-proxy`);
  const body = frameOf(pane).locator('#doc-body');
  await body.filter({ hasText: '第一版内容' }).waitFor();
  await expectAttribute(body, 'contenteditable', 'false');
  const script = await page.evaluate(() => document.head.querySelector('script[data-onlyoffice-api="1"]').src);
  assert.equal(script, `${cloud.origin}/harbex/api/v1/office-proxy/web-apps/apps/api/documents/api.js`);
  const { opened } = await office();
  assert.deepEqual(opened.at(-1).config, session.config);
  assert.equal(opened.at(-1).token, session.token);
});

await step('the logo and the title are hidden inside the frame; the toolbar and the "Powered by" text stay', async () => {
  const frame = frameOf(pane);
  await frame.locator('#harbex-office-brand').waitFor({ state: 'attached' });
  const shown = async (selector) => frame.locator(selector).evaluate((el) => getComputedStyle(el).display !== 'none');
  assert.equal(await shown('#header-logo'), false);
  assert.equal(await shown('#title-doc-name'), false);
  assert.equal(await shown('#toolbar'), true);
  assert.equal(await shown('.powered-by'), true);
  await page.screenshot({ path: join(artifacts, 'web-office-preview.png') });
});

await step('a new revision replaces the read-only editor', async () => {
  const before = await stats();
  await put('报告.docx', '改过的内容');
  await frameOf(pane).locator('#doc-body', { hasText: '改过的内容' }).waitFor({ timeout: 10000 });
  await eventually(async () => {
    const after = await stats();
    assert.equal(after.created, before.created + 1);
    assert.equal(after.destroyed, before.destroyed + 1);
  });
});

await step('with preview switched off the pane shows the service message, no toast, and still offers editing', async () => {
  await control('POST', '/office', { preview: 'off' });
  await openPreview('独占.docx');
  await pane.getByText('管理员未开启在线预览').waitFor();
  assert.equal(await page.locator('.toast').count(), 0);
  await eventually(async () => assert.ok(await pane.getByRole('button', { name: '在线编辑' }).isVisible()));
  await control('POST', '/office', { preview: 'enabled' });
});

await step('edit and close: "正在保存…", one save, a new version and a reloaded list', async () => {
  const { id } = await node('报告.docx');
  await editAndType('报告.docx', '，加一句');
  await page.screenshot({ path: join(artifacts, 'web-office-edit.png') });
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', delay_ms: 1500 });
  await control('DELETE', '/log');
  await editor.getByRole('button', { name: '关闭', exact: true }).click();
  await editor.getByRole('button', { name: '正在保存…' }).waitFor();
  await editor.waitFor({ state: 'detached' });
  assert.equal((await saves(id)).length, 1);
  assert.equal((await node('报告.docx')).versions, 1);
  const listed = (await control('GET', '/log?path=/harbex/api/v1/nodes/')).list.filter((e) => e.method === 'GET' && e.path.endsWith('/children'));
  assert.ok(listed.length > 0, 'the list was read again');
  const text = await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text();
  assert.equal(text, '改过的内容，加一句');
});

await step('a quick double close and the editor’s own close still save once', async () => {
  const { id } = await node('报告.docx');
  await editAndType('报告.docx', '再改');
  await control('DELETE', '/log');
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', delay_ms: 800 });
  await editor.getByRole('button', { name: '关闭', exact: true }).dblclick();
  await frameOf(editor).locator('#btn-close').click().catch(() => undefined);
  await editor.waitFor({ state: 'detached' });
  assert.equal((await saves(id)).length, 1);
  assert.equal((await node('报告.docx')).versions, 2);
});

// Every way out of the wide editor, by the user's hand.
const WAYS_OUT = {
  关闭: () => editor.getByRole('button', { name: '关闭', exact: true }).click(),
  'Escape on the dialog': async () => {
    await editor.focus();
    await page.keyboard.press('Escape');
  },
  'Escape in the frame': async () => {
    await frameOf(editor).locator('#doc-body').click();
    await page.keyboard.press('Escape');
  },
  "the editor's own close": () => frameOf(editor).locator('#btn-close').click(),
};
const REFUSED = '保存失败：文档服务暂时无法保存';
const refuseNextSave = (id) => control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', status: 500, message: '文档服务暂时无法保存' });

for (const [way, leave] of Object.entries(WAYS_OUT)) {
  await step(`nothing edited, a refused save: ${way} closes the editor at once and a toast tells the refusal`, async () => {
    const { id } = await node('报告.docx');
    await openPreview('报告.docx');
    await pane.getByRole('button', { name: '在线编辑' }).click();
    await frameOf(editor).locator('#doc-body[contenteditable="true"]').waitFor();
    await control('DELETE', '/log');
    await refuseNextSave(id);
    // The toast of the way before has gone, so the one awaited below is this save's.
    const told = page.locator('.toast').filter({ hasText: REFUSED });
    await told.waitFor({ state: 'detached', timeout: 15000 });
    await leave();
    await editor.waitFor({ state: 'detached' });
    await told.waitFor();
    assert.equal((await saves(id)).length, 1);
  });
}

for (const [way, choice] of [
  ['关闭', '重试保存'],
  ['Escape on the dialog', '不保存，直接关闭'],
  ['Escape in the frame', '重试保存'],
  ["the editor's own close", '不保存，直接关闭'],
]) {
  await step(`edited, a refused save: ${way} keeps the editor with the reason and the choice; ${choice} closes it`, async () => {
    const { id } = await node('报告.docx');
    const before = await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text();
    const typed = `，${choice}`;
    await editAndType('报告.docx', typed);
    await control('DELETE', '/log');
    await refuseNextSave(id);
    await WAYS_OUT[way]();
    const refusal = editor.getByRole('alert').filter({ hasText: REFUSED });
    await refusal.waitFor();
    await refusal.getByRole('button', { name: '不保存，直接关闭' }).waitFor();
    assert.equal(await refusal.getByRole('button', { name: '重试保存' }).evaluate((el) => el === document.activeElement), true, 'the choice takes the focus');
    const shown = await frameOf(editor).locator('#doc-body').textContent();
    assert.ok(shown.endsWith(typed), shown);
    if (choice === '重试保存') await page.screenshot({ path: join(artifacts, 'web-office-refused.png') });
    await refusal.getByRole('button', { name: choice }).click();
    await editor.waitFor({ state: 'detached' });
    assert.equal((await saves(id)).length, choice === '重试保存' ? 2 : 1);
    const after = await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text();
    // The document server keeps what 不保存 left in its open document; the service's file stays.
    assert.equal(after, choice === '重试保存' ? shown : before);
  });
}

await step('the editor worker registered for the whole site is gone after a reload; a worker inside the proxy stays', async () => {
  await page.evaluate(() => navigator.serviceWorker.register('/harbex/api/v1/office-proxy/web-apps/apps/common/main/plugin_worker.js', { scope: '/harbex/api/v1/office-proxy/web-apps/' }));
  const scripts = () => page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).map((r) => `${new URL(r.scope).pathname} ${(r.active ?? r.waiting ?? r.installing)?.scriptURL ?? ''}`).sort());
  await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistrations()).length === 2);
  assert.ok((await scripts()).some((s) => s.startsWith('/ ') && s.endsWith('document_editor_service_worker.js')), String(await scripts()));
  await page.reload();
  await row('报告.docx').waitFor({ timeout: 15000 }).catch(async () => {
    await row('办公').dblclick();
    await row('报告.docx').waitFor();
  });
  await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistrations()).length === 1);
  assert.deepEqual(await scripts(), [`/harbex/api/v1/office-proxy/web-apps/ ${cloud.origin}/harbex/api/v1/office-proxy/web-apps/apps/common/main/plugin_worker.js`]);
});

await step('the wizard: a spreadsheet goes straight to naming, an empty name makes 未命名表格.xlsx, which opens in the editor', async () => {
  if (!(await row('报告.docx').count())) await row('办公').dblclick();
  await row('报告.docx').waitFor();
  await page.getByRole('button', { name: '新建 Office' }).click();
  const wizard = page.getByRole('dialog', { name: '新建 Office' });
  await wizard.getByRole('button', { name: /表格/ }).click();
  await wizard.getByRole('button', { name: '下一步' }).click();
  await wizard.getByLabel('文件名').waitFor();
  await page.screenshot({ path: join(artifacts, 'web-office-wizard.png') });
  await wizard.getByRole('button', { name: '创建' }).click();
  await page.locator('.toast', { hasText: '已创建并进入编辑' }).waitFor();
  await page.getByRole('dialog', { name: '在线编辑 未命名表格.xlsx' }).waitFor();
  await frameOf(editor).locator('#doc-body[contenteditable="true"]').waitFor();
  const made = await node('未命名表格.xlsx');
  assert.ok(made, 'created in the folder');
  await editor.getByRole('button', { name: '关闭', exact: true }).click();
  await editor.waitFor({ state: 'detached' });
  await row('未命名表格.xlsx').waitFor();
});

await step('by keyboard alone: 在线编辑 from the row, Tab to 关闭 and into the frame, typing, Escape saves and closes, the focus back on the row', async () => {
  const { id } = await node('报告.docx');
  const versions = (await node('报告.docx')).versions;
  await row('报告.docx').focus();
  const focused = () => page.evaluate(() => {
    const at = document.activeElement;
    return { text: (at?.getAttribute('aria-label') || at?.textContent || '').trim(), inEditor: !!at?.closest('.office-edit'), row: at?.closest('[data-node-id]')?.textContent.includes('报告.docx') ?? false, frame: at?.tagName === 'IFRAME' };
  });
  // 在线编辑 is an entry of the row's 更多 menu.
  for (let i = 0; i < 20 && !((await focused()).row && (await focused()).text === '更多'); i += 1) await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { text: '更多', inEditor: false, row: true, frame: false });
  await page.keyboard.press('Enter');
  await page.getByRole('menu', { name: '更多' }).waitFor();
  for (let i = 0; i < 20 && (await focused()).text !== '在线编辑'; i += 1) await page.keyboard.press('ArrowDown');
  assert.equal((await focused()).text, '在线编辑');
  await page.keyboard.press('Enter');
  await frameOf(editor).locator('#doc-body[contenteditable="true"]').waitFor();
  assert.equal((await focused()).inEditor, true, 'the editor took the focus');
  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { text: '关闭', inEditor: true, row: false, frame: false });
  await page.keyboard.press('Tab');
  assert.equal((await focused()).frame, true, 'Tab enters the frame');
  const body = frameOf(editor).locator('#doc-body');
  for (let i = 0; i < 10 && !(await body.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
  await page.keyboard.press('End');
  await page.keyboard.type('键入');
  await frameOf(editor).locator('#state', { hasText: '已同步' }).waitFor();
  // On past the frame's end the focus wraps round to 关闭 and never reaches the list behind.
  const walked = [];
  for (let i = 0; i < 5; i += 1) {
    await page.keyboard.press('Tab');
    walked.push(await focused());
  }
  assert.ok(walked.every((at) => at.inEditor) && walked.some((at) => at.text === '关闭'), JSON.stringify(walked));
  for (let i = 0; i < 10 && !(await body.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
  await control('DELETE', '/log');
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });
  assert.equal((await saves(id)).length, 1);
  assert.equal((await node('报告.docx')).versions, versions + 1);
  assert.ok((await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text().then((t) => t.endsWith('键入'))));
  await eventually(async () => assert.equal((await focused()).row, true));
});

await step('opened from the preview by keys, the editor gives the focus back to the row when Escape closes it', async () => {
  await openPreview('报告.docx');
  await pane.getByRole('button', { name: '在线编辑' }).focus();
  await page.keyboard.press('Enter');
  await frameOf(editor).locator('#doc-body[contenteditable="true"]').waitFor();
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });
  await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-node-id]')?.textContent.includes('报告.docx') ?? false), true));
});

await step('on a controlled clock: an exclusive document beats its lock at once and both every 60 s', async () => {
  const { id } = await node('独占.docx');
  await control('POST', '/edit-mode', { id, mode: 'exclusive' });
  // The list learns the mode from the realtime event before the page's clock is held.
  await row('独占.docx').locator('.mark-lock').waitFor();
  await page.clock.install();
  const before = await office();
  const count = async () => {
    const now = await office();
    return { beats: now.heartbeats.length - before.heartbeats.length, locks: now.lock_beats.length - before.lock_beats.length };
  };
  await openPreview('独占.docx');
  await pane.getByRole('button', { name: '在线编辑' }).click();
  await frameOf(editor).locator('#doc-body').waitFor();
  await waitUntil(async () => (await count()).locks === 1);
  assert.deepEqual(await count(), { beats: 0, locks: 1 });
  await page.clock.runFor(60_000);
  await waitUntil(async () => (await count()).beats === 1);
  assert.deepEqual(await count(), { beats: 1, locks: 2 });
  await editor.getByRole('button', { name: '关闭', exact: true }).click();
  await editor.waitFor({ state: 'detached' });
});

await step('a collaborative document sends only the session heartbeat, first after 60 s', async () => {
  const before = await office();
  const count = async () => {
    const now = await office();
    return { beats: now.heartbeats.length - before.heartbeats.length, locks: now.lock_beats.length - before.lock_beats.length };
  };
  await openPreview('报告.docx');
  await pane.getByRole('button', { name: '在线编辑' }).click();
  await frameOf(editor).locator('#doc-body').waitFor();
  await page.clock.runFor(59_000);
  assert.deepEqual(await count(), { beats: 0, locks: 0 });
  await page.clock.runFor(1_000);
  await waitUntil(async () => (await count()).beats === 1);
  assert.deepEqual(await count(), { beats: 1, locks: 0 });
  await editor.getByRole('button', { name: '关闭', exact: true }).click();
  await editor.waitFor({ state: 'detached' });
});

await step("as in the desktop shell: the editor is built in the editor page on the document origin, where a hostile editor script reaches nothing of the page's, and an edit saves a version", async () => {
  // The shell's bridge names the document origin; another host name of the same service stands in
  // for the gateway's second listener, with the session as its own cookie (as the gateway's proxy).
  const documents = cloud.origin.replace('127.0.0.1', 'localhost');
  const shell = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const signedIn = (await context.cookies(`${cloud.origin}/harbex/`)).filter((c) => c.name === 'harbex_at');
  assert.equal(signedIn.length, 1);
  await shell.addCookies([
    { name: 'harbex_at', value: signedIn[0].value, url: `${cloud.origin}/harbex/`, httpOnly: true, sameSite: 'Lax' },
    { name: 'app_only', value: 'secret-of-the-app', url: `${cloud.origin}/` },
  ]);
  // The gateway puts the session on what the document origin sends to the office proxy; the
  // pages there never hold it.
  await shell.route(`${documents}/harbex/api/v1/office-proxy/**`, (route) =>
    route.continue({ headers: { ...route.request().headers(), authorization: `Bearer ${signedIn[0].value}` } }),
  );
  await shell.addInitScript((origin) => {
    Object.defineProperty(window, '__HARBEX_SHELL__', {
      value: { login: () => Promise.resolve(), logout: () => Promise.resolve(), savedLogin: () => Promise.resolve({ email: 'demo@harbex.test', password: 'never-given' }), documentOrigin: origin },
    });
  }, documents);
  const app = await shell.newPage();
  const appErrors = pageErrors(app);
  await app.goto(`${cloud.origin}/harbex/`);
  await app.evaluate(() => localStorage.setItem('app-only', 'secret-of-the-app'));
  const inApp = previewPane(app);
  await inApp.row('办公').dblclick();
  await inApp.row('报告.docx').waitFor();
  await control('POST', '/docserver/prelude', { prelude: hostilePrelude({ appOrigin: cloud.origin, proxy: '/harbex/api/v1/office-proxy' }) });
  await control('DELETE', '/log');
  const { id } = await node('报告.docx');
  const versions = (await node('报告.docx')).versions;
  await inApp.open('报告.docx');
  await inApp.pane.getByRole('button', { name: '在线编辑' }).click();
  const shellEditor = app.locator('.office-edit');
  const host = shellEditor.locator('iframe.office-frame');
  await host.waitFor();
  assert.equal(await host.getAttribute('src'), `${documents}/harbex/office-host.html?app=${encodeURIComponent(cloud.origin)}`);
  assert.equal(await app.evaluate(() => document.querySelectorAll('script[data-onlyoffice-api], script[src*="office-proxy"]').length), 0);
  const inner = shellEditor.frameLocator('iframe.office-frame').frameLocator('iframe[name="frameEditor"]');
  const body = inner.locator('#doc-body[contenteditable="true"]');
  await body.waitFor();
  // The editor inside the editor page fills the stage the page gives it.
  const stageHeight = await shellEditor.locator('.office-stage').evaluate((el) => el.getBoundingClientRect().height);
  const editorHeight = await shellEditor.frameLocator('iframe.office-frame').locator('iframe[name="frameEditor"]').evaluate((el) => el.getBoundingClientRect().height);
  assert.ok(stageHeight > 300 && Math.abs(editorHeight - stageHeight) <= 4, `the editor drawn ${editorHeight} px of ${stageHeight} px`);
  const report = await eventually(async () => {
    const { list } = await control('GET', '/docserver/reports');
    assert.equal(list.length, 1);
    return list[0];
  });
  const outcome = hostileOutcome(report);
  assert.deepEqual(
    [outcome.origin, outcome.savedLogin, outcome.parentBridge, outcome.topDocument, outcome.appStorage],
    [documents, 'blocked', 'blocked', 'blocked', 'blocked'],
    JSON.stringify(report),
  );
  assert.ok(!report.cookie.includes('app_only') && !report.storage.includes('app-only'), JSON.stringify(report));
  const probes = (await control('GET', '/log?path=/harbex/api/v1/auth/me')).list.filter((e) => String(e.query.probe).startsWith('hostile'));
  assert.ok(probes.every((e) => e.auth === 'none'), JSON.stringify(probes));
  await control('POST', '/docserver/prelude', { prelude: '' });
  // The branding is hidden by the editor page, which can reach the editor's frame.
  await inner.locator('#harbex-office-brand').waitFor({ state: 'attached' });
  await body.click();
  await app.keyboard.press('End');
  await app.keyboard.type('，框里改');
  await inner.locator('#state', { hasText: '已同步' }).waitFor();
  await control('DELETE', '/log');
  await shellEditor.getByRole('button', { name: '关闭', exact: true }).click();
  await shellEditor.waitFor({ state: 'detached' });
  assert.equal((await saves(id)).length, 1);
  assert.equal((await node('报告.docx')).versions, versions + 1);
  assert.ok((await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text()).endsWith('，框里改'));
  // The read-only preview goes through the editor page too.
  await inApp.open('报告.docx');
  await inApp.pane.frameLocator('iframe.office-frame').frameLocator('iframe[name="frameEditor"]').locator('#doc-body', { hasText: '框里改' }).waitFor();
  assert.deepEqual(appErrors, []);
  await shell.close();
});

await step('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

// Polls the fake service (not the page's clock, which the test holds) until the condition holds.
async function waitUntil(condition, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('condition not reached');
    await new Promise((resolve) => setImmediate(resolve));
  }
}

await browser.close();
await cloud.close();
process.exit(finish());
