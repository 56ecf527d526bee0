// Office documents in the real shell window under Xvfb, driven through WebKitWebDriver against
// the fake cloud service and its stand-in document server. The service speaks of itself under a
// public origin the window cannot reach, so only what goes through the gateway's office proxy
// works: the editor is built in the client's own editor page on the gateway's document origin (its
// second listener), which the page frames and cannot reach into, and no script of the document
// server runs in the page: a hostile editor script reaches neither the bridge, the page, its
// storage nor the session. The document server's calls carry the session as
// the proxy's cookie, a redirect onto the service's absolute proxy address is pointed back at the
// document origin, the read-only preview shows in the pane, an edit closed in the window reaches
// the service as exactly one save and one new version, and the editor's worker never covers the
// editor page. The editor is used and closed by keyboard alone: Tab reaches 关闭 and the frame, Escape
// inside the frame closes it with its save, and the focus comes back to the row. A 40 MiB editor
// script and a 40 MiB document reach the editor through the proxy whole. Run inside
// dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import { hostileOutcome, hostilePrelude } from '../testing/fake-cloud/src/docserver/hostile.js';
import { fnv1a, LARGE_DOCUMENT, LARGE_SCRIPT_MARKER, largeDocument } from '../testing/fake-cloud/src/docserver/index.js';
import { DEMO } from './support/servers.mjs';
import { runShellSuite, until } from './support/webdriver.mjs';
import {
  button,
  closeEditor,
  DOCUMENT_ORIGIN,
  EDITOR,
  editorFrame as editorFrameOf,
  editorFrames,
  enterFolder,
  GATEWAY_ORIGIN,
  inFrame,
  openEditor,
  openInPane,
  PANE,
  rowOf,
  typeInEditor,
  windowSuite,
} from './support/windowPane.mjs';
const PROXY = '/harbex/api/v1/office-proxy';
const HOST_PAGE = `${DOCUMENT_ORIGIN}/harbex/office-host.html?app=${encodeURIComponent(GATEWAY_ORIGIN)}`;

const PAGE_REACH = `var f = document.querySelector(arguments[0] + ' iframe.office-frame');
  if (!f) return null;
  var reached;
  try { reached = !!f.contentDocument; } catch (e) { reached = false; }
  return { src: f.src, reached: reached, scripts: document.querySelectorAll('script[src*="office-proxy"], script[data-onlyoffice-api]').length };`;

// Keys as the keyboard sends them.
const KEY = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', end: '\uE010', down: '\uE015' };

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
  equal(
    "the editor is in the editor page on the document origin, which the page cannot reach into, and no script of the server is in the page",
    await driver.script(PAGE_REACH, ['.pv-pane']),
    { src: HOST_PAGE, reached: false, scripts: 0 },
  );
  equal('the logo and the title are hidden inside the frame; the toolbar and "Powered by" stay', preview.brand, { logo: false, title: false, toolbar: true, powered: true });
  const script = await inFrame(driver, editorFrames(PANE)[0], () => driver.script(`var s = document.head.querySelector('script[data-onlyoffice-api="1"]'); return s && s.src;`));
  equal("the editor's script runs in the editor page, from the gateway's document origin", script, `${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/api/documents/api.js`);
  const hostReply = await fetch(HOST_PAGE);
  const policy = hostReply.headers.get('content-security-policy') ?? '';
  check(
    "the editor page is the client's own, framed by the app alone, and runs scripts of its own origin only",
    hostReply.status === 200 && policy.includes(`frame-ancestors ${GATEWAY_ORIGIN}`) && policy.includes("script-src 'self'") && (await hostReply.text()).includes('/harbex/office-host.js'),
    `${hostReply.status} ${policy}`,
  );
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

  // A redirect onto the service's absolute proxy address comes back onto the document origin,
  // in a frame of the editor page, where the editor's own pages are framed.
  const host = editorFrames(PANE)[0];
  await inFrame(driver, host, () =>
    driver.script(
      `var f = document.createElement('iframe'); f.id = 'probe'; f.style.display = 'none'; f.src = arguments[0]; document.body.appendChild(f); return true;`,
      [`${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/api/documents/preload?probe=1`],
    ),
  );
  const redirected = await until('the redirected probe frame', async () => {
    const href = await inFrame(driver, [host, "//iframe[@id='probe']"], () => driver.script('return document.readyState === "complete" ? location.href : null;')).catch(() => null);
    return href && href.includes('index.html') ? href : null;
  });
  await inFrame(driver, host, () => driver.script(`document.getElementById('probe').remove(); return true;`));
  equal("the document server's redirect is rewritten onto the document origin", redirected, `${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/documenteditor/main/index.html?probe=1`);

  // A hostile editor script, in front of the editor's own: it runs on the document origin, in
  // the editor page, and reaches nothing of the app's.
  await control('POST', '/docserver/prelude', { prelude: hostilePrelude({ appOrigin: GATEWAY_ORIGIN, proxy: PROXY }) });
  await control('DELETE', '/log');
  await driver.click(await driver.find(button('在线编辑', PANE)));
  await driver.wait('the editor', EDITOR, 15000);
  const [report] = await until('the hostile script to report', async () => {
    const { list } = await control('GET', '/docserver/reports');
    return list.length ? list : null;
  }, 20000);
  const outcome = hostileOutcome(report);
  equal(
    'the hostile editor script ran on the document origin and reached neither the bridge, the page, its storage nor the API with the session',
    [outcome.origin, outcome.savedLogin, outcome.parentBridge, outcome.topDocument, outcome.appStorage, outcome.apiWithSession],
    [DOCUMENT_ORIGIN, 'blocked', 'blocked', 'blocked', 'blocked', 'refused'],
  );
  check("outside the office proxy the document origin answers no API call", report.apiHere === 'answered 403', String(report.apiHere));
  const hostileCalls = (await log('/harbex/api/v1/')).filter((e) => String(e.query?.probe ?? '').startsWith('hostile'));
  equal('the service saw no request of the hostile script but its report', hostileCalls, []);
  await control('POST', '/docserver/prelude', { prelude: '' });
  await closeEditor(driver);

  // Edit in the window, then close: one save, one new version, the typed text stored.
  await openEditor(driver, '报告.docx');
  await until('the editable document', async () => (await editorFrame('.office-edit'))?.editable === 'true', 20000);
  await typeInEditor(driver, EDITOR, ' v2');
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

  // The editor's worker asks for the whole site it comes from; without the service's word for a
  // wider scope it gets at most its own folder, so it never answers for the editor page.
  const WORKERS = `navigator.serviceWorker.getRegistrations().then(function (list) {
      done(list.map(function (r) { var w = r.active || r.waiting || r.installing; return r.scope + ' ' + (w ? w.scriptURL : ''); }));
    }, function (e) { done('refused ' + e.message); });`;
  await openEditor(driver, '报告.docx');
  await until('the editable document again', async () => (await editorFrame('.office-edit'))?.editable === 'true', 20000);
  const registered = await inFrame(driver, editorFrames(EDITOR), () => driver.scriptAsync(WORKERS)).catch((error) => error.message);
  const hostPage = `${DOCUMENT_ORIGIN}/harbex/office-host.html`;
  check("no worker of the editor covers the editor page", Array.isArray(registered) && !registered.some((w) => hostPage.startsWith(w.split(' ')[0])), JSON.stringify(registered));
  equal("no worker registered on the app's origin", await driver.scriptAsync(WORKERS), []);
  await closeEditor(driver);

  // A script bundle and a document as large as a real server's, well past the bound on replies
  // the gateway reads whole, reach the editor through the office proxy as they left the server.
  const LARGE = 40 * 1024 * 1024;
  await control('POST', '/docserver/large', { script_bytes: LARGE, document_bytes: LARGE });
  await control('DELETE', '/log');
  await openEditor(driver, '报告.docx');
  await until('the editable document behind the 40 MiB script', async () => (await editorFrame('.office-edit'))?.editable === 'true', 60000);
  equal(
    'the 40 MiB editor script ran to its last line in the editor page',
    await inFrame(driver, editorFrames(EDITOR)[0], () => driver.script(`return window[arguments[0]] === true;`, [LARGE_SCRIPT_MARKER])),
    true,
  );
  const RECEIVE = `fetch(arguments[0]).then(function (r) {
      return r.arrayBuffer().then(function (b) {
        var bytes = new Uint8Array(b), h = 0x811c9dc5;
        for (var i = 0; i < bytes.length; i += 1) h = Math.imul(h ^ bytes[i], 16777619);
        done({ status: r.status, type: r.headers.get('content-type'), bytes: bytes.length, fnv: h >>> 0 });
      });
    }).catch(function (e) { done('failed ' + e.message); });`;
  const received = await inFrame(driver, editorFrames(EDITOR), () => driver.scriptAsync(RECEIVE, [`${PROXY}/${LARGE_DOCUMENT}`]));
  equal(
    'the 40 MiB document reaches the editor whole, as the document server sent it',
    received,
    { status: 200, type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', bytes: LARGE, fnv: fnv1a(largeDocument(LARGE)) },
  );
  const scriptReplies = (await log(`${PROXY}/web-apps/apps/api/documents/api.js`)).map((e) => e.status);
  check('the large script went through the gateway whole each time it was asked for', scriptReplies.length > 0 && scriptReplies.every((status) => status === 200), JSON.stringify(scriptReplies));
  await control('POST', '/docserver/large', {});
  await closeEditor(driver);

  // The keyboard alone: from the row to its 在线编辑, into the editor and its frame, and out with
  // Escape pressed inside the frame, which saves; the focus comes back to the row. Typing by keys
  // is in the Chromium suite's journey.
  const keys = (...values) =>
    driver.send('POST', `${driver.session}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions: values.flatMap((v) => [{ type: 'keyDown', value: v }, { type: 'keyUp', value: v }]) }],
    });
  const FOCUS = `var a = document.activeElement; var row = a && a.closest('[data-node-id]');
    return { tag: a ? a.tagName.toLowerCase() : null, text: a ? (a.getAttribute('aria-label') || a.textContent || '').trim().slice(0, 20) : null,
             cls: a ? String(a.className) : '', inEditor: !!(a && a.closest('.office-edit')), row: row ? row.textContent.includes('报告.docx') : false };`;
  const focus = () => driver.script(FOCUS);
  await driver.script(`document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.focus(); return true;`, [rowOf('报告.docx')]);
  // 在线编辑 is an entry of the row's 更多 menu.
  const more = await until("Tab to reach the row's 更多", async () => {
    const at = await focus();
    if (at.row && at.text === '更多') return at;
    await keys(KEY.tab);
    return null;
  }, 30000);
  check("Tab from the row reaches its 更多", more.row, JSON.stringify(more));
  await keys(KEY.enter);
  await until('the arrows to reach 在线编辑 in the menu', async () => {
    const at = await focus();
    if (at.text === '在线编辑') return at;
    await keys(KEY.down);
    return null;
  }, 20000);
  await control('DELETE', '/log');
  await keys(KEY.enter);
  await driver.wait('the editor by keyboard', EDITOR, 15000);
  await until('the editable document by keyboard', async () => (await editorFrame('.office-edit'))?.editable === 'true', 20000);
  check('the editor takes the focus when it opens', (await focus()).inEditor, JSON.stringify(await focus()));
  const toClose = await until('Tab to reach 关闭', async () => {
    const at = await focus();
    if (at.inEditor && at.tag === 'button' && at.text === '关闭') return at;
    await keys(KEY.tab);
    return null;
  }, 20000);
  check('Tab inside the editor reaches 关闭', !!toClose, '');
  await keys(KEY.tab);
  const inFrameNow = await until('Tab to enter the frame', async () => {
    const at = await focus();
    return at.tag === 'iframe' && at.cls.includes('office-frame') ? at : null;
  }, 10000);
  check('the next Tab enters the editor frame', !!inFrameNow, '');
  // Inside the frame Tab walks the editor's own controls.
  const focusedInEditor = () => inFrame(driver, editorFrames(EDITOR), () => driver.script('var a = document.activeElement; return a && a !== document.body ? a.id || a.tagName : null;')).catch(() => null);
  const inside = await until("Tab to reach the editor's own controls inside the frame", async () => {
    const at = await focusedInEditor();
    if (at) return at;
    await keys(KEY.tab);
    return null;
  }, 20000);
  check("Tab reaches the editor's own controls inside the frame", typeof inside === 'string', String(inside));
  // On past the frame's end the focus wraps round inside the editor: it never reaches the list.
  const walked = [];
  for (let i = 0; i < 6; i += 1) {
    await keys(KEY.tab);
    walked.push(await focus());
  }
  check('Tab never leaves the editor (its frame included)', walked.every((at) => at.inEditor) && walked.some((at) => at.text === '关闭'), JSON.stringify(walked));
  await until('the focus back inside the frame', async () => {
    if (await focusedInEditor()) return true;
    await keys(KEY.tab);
    return null;
  }, 20000);
  await keys(KEY.escape);
  await until('Escape inside the frame to close the editor', async () => !(await driver.find(EDITOR)), 20000);
  const keyedSaves = (await log('/harbex/api/v1/office/edit/')).filter((e) => e.method === 'POST' && e.path === `/harbex/api/v1/office/edit/${id}/save`);
  equal('Escape closed the editor with its one save', keyedSaves.map((e) => e.status), [200]);
  const back = await until('the focus back on the row', async () => ((await focus()).row ? focus() : null), 10000);
  check('the focus is back on the row that opened the editor', back.row, JSON.stringify(back));

  await driver.close().catch(() => undefined);
}

await runShellSuite('harbex-office-e2e-', main);
