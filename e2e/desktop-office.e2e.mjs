// Office documents in the real shell window under Xvfb, driven through WebKitWebDriver against
// the fake cloud service and its stand-in document server. The service speaks of itself under a
// public origin the window cannot reach, so only what goes through the gateway's office proxy
// works: the editor's script, pages and frames come from the gateway's document origin (its second
// listener), which the page cannot reach into, the document server's calls carry the session as
// the proxy's cookie, a redirect onto the service's absolute proxy address is pointed back at the
// document origin, the read-only preview shows in the pane, an edit closed in the window reaches
// the service as exactly one save and one new version, and the editor's worker stays on its own
// origin. Run inside dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import { DEMO } from './support/servers.mjs';
import { ELEMENT, runShellSuite, until } from './support/webdriver.mjs';
import { button, DOCUMENT_ORIGIN, EDITOR, editorFrame as editorFrameOf, enterFolder, inFrame, openInPane, PANE, windowSuite } from './support/windowPane.mjs';
const PROXY = '/harbex/api/v1/office-proxy';

const PAGE_REACH = `var f = document.querySelector(arguments[0] + ' iframe[name="frameEditor"]');
  if (!f) return null;
  try { return { reached: !!f.contentDocument }; } catch (e) { return { reached: false }; }`;

async function main({ check, equal, children, temp }) {
  const { cloud, control, node, signIn, keep } = await windowSuite({ children, temp });
  const log = async (prefix) => (await control('GET', `/log?path=${encodeURIComponent(prefix)}`)).list;
  await control('POST', '/files', { email: DEMO.email, path: '/办公/报告.docx', content: '第一版内容' });

  const driver = await signIn();
  const scopeOf = { '.pv-pane': PANE, '.office-edit': EDITOR };
  const editorFrame = (scope) => editorFrameOf(driver, scopeOf[scope]);
  await driver.script(`window.__pageErrors = [];
    window.addEventListener('error', function (e) { window.__pageErrors.push(String(e.message)); });
    window.addEventListener('unhandledrejection', function (e) { window.__pageErrors.push(String(e.reason)); });
    return true;`);
  await enterFolder(driver, '办公', '报告.docx');
  const { id } = await node('报告.docx');

  // The read-only preview in the pane.
  await control('DELETE', '/log');
  await openInPane(driver, '报告.docx');
  const preview = await until('the read-only document in the pane', async () => {
    const f = await editorFrame('.pv-pane');
    return f && f.text === '第一版内容' ? f : null;
  }, 20000);
  equal('the read-only preview shows the document in the pane, not editable', preview.editable, 'false');
  check("the editor's frame is a page of the office proxy on the document origin", preview.href.startsWith(`${DOCUMENT_ORIGIN}${PROXY}/web-apps/`), preview.href);
  equal("the page cannot reach into the editor's frame", await driver.script(PAGE_REACH, ['.pv-pane']), { reached: false });
  equal('the logo and the title are hidden inside the frame; the toolbar and "Powered by" stay', preview.brand, { logo: false, title: false, toolbar: true, powered: true });
  const script = await driver.script(`var s = document.head.querySelector('script[data-onlyoffice-api="1"]'); return s && s.src;`);
  equal("the editor's script comes from the gateway's document origin", script, `${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/api/documents/api.js`);
  const issued = (await log('/harbex/api/v1/preview/office/')).filter((e) => e.method === 'GET');
  check('the service was asked for the preview session', issued.length === 1 && issued[0].auth === 'bearer', JSON.stringify(issued));
  const proxied = await log(PROXY);
  const served = (suffix) => proxied.some((e) => e.method === 'GET' && e.path === `${PROXY}${suffix}` && e.status === 200);
  check(
    "the editor's script, page and page script reached the document server through the gateway",
    served('/web-apps/apps/api/documents/api.js') && served('/web-apps/apps/documenteditor/main/index.html') && served('/web-apps/apps/documenteditor/main/editor.js'),
    JSON.stringify(proxied.map((e) => [e.method, e.path, e.status])),
  );
  const opened = proxied.filter((e) => e.path === `${PROXY}/editor/open`);
  equal(
    "the document server's own calls carry the session as the proxy's cookie, not a bearer",
    opened.map((e) => [e.status, e.auth, e.token_user]),
    [[200, 'cookie', DEMO.email]],
  );
  await keep(driver, 'desktop-office-preview.png');

  // A redirect onto the service's absolute proxy address comes back onto the document origin.
  await driver.script(
    `var f = document.createElement('iframe'); f.id = 'probe'; f.style.display = 'none'; f.src = arguments[0]; document.body.appendChild(f); return true;`,
    [`${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/api/documents/preload?probe=1`],
  );
  const redirected = await until('the redirected probe frame', async () => {
    const href = await inFrame(driver, "//iframe[@id='probe']", () => driver.script('return document.readyState === "complete" ? location.href : null;')).catch(() => null);
    return href && href.includes('index.html') ? href : null;
  });
  await driver.script(`document.getElementById('probe').remove(); return true;`);
  equal("the document server's redirect is rewritten onto the document origin", redirected, `${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/documenteditor/main/index.html?probe=1`);

  // Edit in the window, then close: one save, one new version, the typed text stored.
  await driver.click(await driver.find(button('在线编辑', PANE)));
  await driver.wait('the editor', EDITOR, 15000);
  await until('the editable document', async () => (await editorFrame('.office-edit'))?.editable === 'true', 20000);
  const frameId = await driver.find(`${EDITOR}//iframe[@name='frameEditor']`);
  await driver.send('POST', `${driver.session}/frame`, { id: { [ELEMENT]: frameId } });
  const body = await driver.find("//*[@id='doc-body']");
  await driver.click(body);
  await driver.type(body, ' v2');
  await driver.send('POST', `${driver.session}/frame/parent`, {});
  const synced = await until('the edit to reach the document server', async () => {
    const f = await editorFrame('.office-edit');
    return f && f.state === '已同步' ? f : null;
  });
  equal('the typed text is in the editor', synced.text, '第一版内容 v2');
  await keep(driver, 'desktop-office-edit.png');

  await control('DELETE', '/log');
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', delay_ms: 1500 });
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await driver.wait('"正在保存…" while the save runs', button('正在保存…', EDITOR), 5000);
  await until('the editor to close', async () => !(await driver.find(EDITOR)), 20000);
  const saves = (await log('/harbex/api/v1/office/edit/')).filter((e) => e.method === 'POST' && e.path === `/harbex/api/v1/office/edit/${id}/save`);
  equal('exactly one save reached the service, with the session', saves.map((e) => [e.status, e.auth]), [[200, 'bearer']]);
  equal('the save made a new version', (await node('报告.docx')).versions, 1);
  equal('the new version holds the edit', await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text(), '第一版内容 v2');
  equal('no uncaught page errors while previewing and editing', await driver.script('return window.__pageErrors;'), []);
  const listed = (await log('/harbex/api/v1/nodes/')).filter((e) => e.method === 'GET' && e.path.endsWith('/children'));
  check('the list was read again after the save', listed.length > 0, 'no listing after the save');

  // The editor's worker asks for the whole site it comes from: the document origin, where it
  // can never sit between the window and the pages of the client.
  const WORKERS = `navigator.serviceWorker.getRegistrations().then(function (list) {
      done(list.map(function (r) { var w = r.active || r.waiting || r.installing; return r.scope + ' ' + (w ? w.scriptURL : ''); }));
    }, function (e) { done('refused ' + e.message); });`;
  await openInPane(driver, '报告.docx');
  await driver.click(await driver.find(button('在线编辑', PANE)));
  await driver.wait('the editor again', EDITOR, 15000);
  await until('the editable document again', async () => (await editorFrame('.office-edit'))?.editable === 'true', 20000);
  const registered = await until('the editor worker to register on its own origin', async () => {
    const list = await inFrame(driver, `${EDITOR}//iframe[@name='frameEditor']`, () => driver.scriptAsync(WORKERS)).catch(() => null);
    return Array.isArray(list) && list.some((w) => w.endsWith('document_editor_service_worker.js')) ? list : null;
  }, 10000).catch((error) => error.message);
  check("the editor's worker registered for the whole document origin", Array.isArray(registered) && registered.some((w) => w.startsWith(`${DOCUMENT_ORIGIN}/ `)), JSON.stringify(registered));
  equal("no worker registered on the app's origin", await driver.scriptAsync(WORKERS), []);
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await until('the editor to close again', async () => !(await driver.find(EDITOR)), 20000);

  await driver.close().catch(() => undefined);
}

await runShellSuite('harbex-office-e2e-', main);
