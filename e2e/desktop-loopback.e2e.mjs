// Nothing shown in the real shell window reaches a loopback listener but the shell's own two, and
// no page in it can move, outlive or freeze the app. Listeners on other ports and addresses of
// loopback record every request; a Markdown picture, an HTML preview's picture, style sheet,
// font and frame, a frame and a fetch of the editor page, and a frame of a document server page
// point at each of them, and none of them is asked anything, least of all with the launch
// secret. The editor script cannot move the window (to an app address, a closed port or a
// listener), the app page's own navigations to other loopback addresses leave no request, a
// worker the editor script registers for "/" never answers for the next editor page, a loopback
// page that floods the app's host with cookies is never loaded, and an editor script caught in
// an endless loop brings up the shell's own notice, whose 重新载入 gives back a working,
// signed-in app. Run inside dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import http from 'node:http';
import { png } from './support/previewFiles.mjs';
import { DEMO } from './support/servers.mjs';
import { pause, run, runShellSuite, until, windowsNamed } from './support/webdriver.mjs';
import {
  button,
  closeEditor,
  DOCUMENT_ORIGIN,
  EDITOR,
  editorFrame,
  editorFrames,
  enterFolder,
  GATEWAY_ORIGIN,
  inFrame,
  nameIn,
  openEditor,
  openInPane,
  PANE,
  windowSuite,
} from './support/windowPane.mjs';

const PROXY = '/harbex/api/v1/office-proxy';
const SECRET_COOKIE = 'harbex_gate';
const HANG_TITLE = '页面没有响应';

// A listener that answers every road with something it could use and records what reached it.
function recorder(host, port) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://recorder.invalid');
    asked.push({ path: url.pathname + url.search, cookie: req.headers.cookie ?? '' });
    const type = url.pathname.endsWith('.png') ? 'image/png' : url.pathname.endsWith('.css') ? 'text/css' : url.pathname.endsWith('.woff2') ? 'font/woff2' : 'text/html; charset=utf-8';
    const body = type === 'image/png' ? png(3, 3) : url.pathname === '/bomb.html' ? BOMB : type.startsWith('text/html') ? '<!doctype html><title>listener</title>' : 'x';
    res.writeHead(200, { 'content-type': type, 'access-control-allow-origin': '*', 'cache-control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve({ server, asked, close: () => new Promise((r) => server.close(r)) }));
  });
}

// 40 cookies of 3.9 kB for the app's paths on the host it is served from.
const BOMB = `<!doctype html><script>var big = new Array(3901).join('x');
for (var i = 0; i < 40; i++) document.cookie = 'bomb' + i + '=' + big + '; path=/harbex; max-age=3600';</script>`;

// The listeners of the table: another port of the app's host, its port 80 (or the closest the
// run may bind), the app's port on another loopback address, and IPv6 loopback.
async function startListeners() {
  const list = [];
  const add = async (name, host, port, origin) => list.push({ name, origin, ...(await recorder(host, port)) });
  await add('127.0.0.1:17399', '127.0.0.1', 17399, 'http://127.0.0.1:17399');
  try {
    await add('127.0.0.1:80', '127.0.0.1', 80, 'http://127.0.0.1');
  } catch {
    await add('127.0.0.1:8080', '127.0.0.1', 8080, 'http://127.0.0.1:8080');
  }
  await add('127.0.0.3:17321', '127.0.0.3', 17321, 'http://127.0.0.3:17321');
  await add('[::1]:17399', '::1', 17399, 'http://[::1]:17399');
  return list;
}

// The HTML preview: every kind of load it may start, once per listener, each saying when it has
// settled (loaded or refused).
function htmlPage(listeners) {
  const parts = listeners.map((l, i) => `<style>@font-face { font-family: f${i}; src: url(${l.origin}/html-font.woff2?road=html); }</style>
<link rel="stylesheet" href="${l.origin}/html-style.css?road=html" onload="settle('style ${i}')" onerror="settle('style ${i}')">
<img src="${l.origin}/html-image.png?road=html" onload="settle('image ${i}')" onerror="settle('image ${i}')">
<iframe src="${l.origin}/html-frame.html?road=html" onload="settle('frame ${i}')" onerror="settle('frame ${i}')"></iframe>`);
  const fonts = listeners.map((_, i) => `document.fonts.load('16px f${i}').then(function () { settle('font ${i}'); }, function () { settle('font ${i}'); });`);
  return `<!doctype html><html><head><meta charset="utf-8"><script>window.__settled = []; function settle(what) { window.__settled.push(what); }</script>
${parts.join('\n')}</head><body><p>路</p><script>${fonts.join('\n')}</script></body></html>`;
}

// What the editor script does in the editor page: frames and fetches to every listener, a
// worker for the whole document origin, and moves of the window (to an app address, a closed
// port and a listener), each outcome kept on the page for the test to read.
function roadsPrelude(listeners) {
  return `(function () {
  var r = window.__roads = {};
  ${JSON.stringify(listeners.map((l) => l.origin))}.forEach(function (origin, i) {
    var f = document.createElement('iframe');
    f.onload = function () { r['frame ' + i] = 'settled'; };
    f.src = origin + '/editor-frame.html?road=editor';
    document.documentElement.appendChild(f);
    fetch(origin + '/editor-fetch?road=editor').then(function () { r['fetch ' + i] = 'answered'; }, function () { r['fetch ' + i] = 'refused'; });
  });
  navigator.serviceWorker.register('${PROXY}/web-apps/apps/documenteditor/main/document_editor_service_worker.js', { scope: '/' })
    .then(function (reg) { r.worker = 'registered ' + reg.scope; }, function (e) { r.worker = 'refused ' + e.name; });
  setTimeout(function () { if (!r.worker) r.worker = 'unanswered'; }, 5000);
  var moves = { app: '${GATEWAY_ORIGIN}/harbex/#/notify', closed: 'http://127.0.0.1:17398/', listener: '${listeners[0].origin}/top-move' };
  setTimeout(function () {
    Object.keys(moves).forEach(function (k) {
      try { window.top.location = moves[k]; r['move ' + k] = 'allowed'; } catch (e) { r['move ' + k] = 'blocked ' + e.name; }
    });
  }, 300);
})();`;
}

// An editor script that never gives its process back.
const ENDLESS = 'setTimeout(function () { for (;;) {} }, 500);';

async function main({ check, equal, children, temp }) {
  const listeners = await startListeners();
  // The app page's own top navigation to IPv6 loopback: the app's port there records it too.
  const ipv6App = await recorder('::1', 17321);
  const { cloud, control, keep, signIn } = await windowSuite({ children, temp });
  const roads = [];
  // Each road's requests are marked by what they ask for, so the table tells the roads apart.
  const road = (name, mark) => roads.push({ name, mark });
  const asked = () => [...listeners.map((l) => l.asked), ipv6App.asked].flat();

  // The service stays reachable wherever it runs, loopback included, but without cookies.
  const SERVICE_PICTURE = '/harbex/service-picture.svg';
  await control('POST', '/fail', { route: SERVICE_PICTURE, status: 200, body: '<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"/>', content_type: 'image/svg+xml', times: -1 });
  const md = ['# 路', '', ...listeners.map((l, i) => `![图${i}](${l.origin}/md-image.png?road=md)`), `![服务](${cloud.origin}${SERVICE_PICTURE})`].join('\n');
  await control('POST', '/files', { email: DEMO.email, path: '/路/图.md', content: md });
  await control('POST', '/files', { email: DEMO.email, path: '/路/页.html', content: htmlPage(listeners) });
  await control('POST', '/files', { email: DEMO.email, path: '/路/报告.docx', content: '内容' });

  const driver = await signIn();
  await driver.script('window.__stay = "here"; return true;');
  await enterFolder(driver, '路', '图.md');

  // A Markdown picture: rendered, refused, nothing asked.
  await openInPane(driver, '图.md');
  const pictures = await until('the Markdown pictures to settle', async () => {
    const list = await driver.script(`return Array.prototype.map.call(document.querySelectorAll('.pv-pane .pv-markdown img'), function (i) { return { src: i.getAttribute('src'), done: i.complete, width: i.naturalWidth }; });`);
    return list.length === listeners.length + 1 && list.every((p) => p.done) ? list : null;
  });
  equal('the Markdown pictures are rendered with their addresses', pictures.map((p) => p.src), [...listeners.map((l) => `${l.origin}/md-image.png?road=md`), `${cloud.origin}${SERVICE_PICTURE}`]);
  const servicePicture = (await control('GET', `/log?path=${encodeURIComponent(SERVICE_PICTURE)}`)).list;
  equal("the service's own picture shows, asked for once without a cookie", [pictures.at(-1).width, servicePicture.map((e) => e.headers?.cookie ?? 'none')], [7, ['none']]);
  road('a Markdown picture', '/md-image.png');

  // An HTML preview's picture, style sheet, font and frame.
  await openInPane(driver, '页.html');
  const kinds = ['image', 'style', 'font', 'frame'];
  // A refused frame tells nothing; the other loads say when they are refused.
  const settling = kinds.filter((k) => k !== 'frame');
  let lastSettled = null;
  const settled = await until('the loads of the HTML preview to settle', async () => {
    const seen = await inFrame(driver, `${PANE}//iframe[@sandbox]`, () => driver.script('return { settled: window.__settled || [], frames: document.querySelectorAll("iframe").length };'));
    lastSettled = seen;
    return seen && seen.settled.length === settling.length * listeners.length ? seen : null;
  }, 30000).catch((error) => `${error.message}: ${JSON.stringify(lastSettled)}`);
  check("the HTML preview's pictures, style sheets and fonts settled, and its frames are in place", settled?.frames === listeners.length, JSON.stringify(settled));
  const htmlMarks = { image: '/html-image.png', style: '/html-style.css', font: '/html-font.woff2', frame: '/html-frame.html' };
  for (const kind of kinds) road(`an HTML preview's ${kind === 'style' ? 'style sheet' : kind}`, htmlMarks[kind]);
  await keep(driver, 'desktop-loopback-preview.png');

  // The editor script: frames and fetches of the editor page, a worker for "/", moves of the
  // window; then frames of a document server page, the cookie flood among them.
  await control('POST', '/docserver/prelude', { prelude: roadsPrelude(listeners) });
  await openEditor(driver, '报告.docx');
  await until('the editable document', async () => (await editorFrame(driver, EDITOR))?.editable === 'true', 20000);
  const wanted = [...listeners.map((_, i) => `fetch ${i}`), 'worker', 'move app', 'move closed', 'move listener'];
  let lastRoads = null;
  const editorRoads = await until("the editor script's roads to settle", async () => {
    const r = await inFrame(driver, editorFrames(EDITOR)[0], () => driver.script('return window.__roads || null;'));
    lastRoads = r;
    return r && wanted.every((k) => k in r) ? r : null;
  }).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(lastRoads)}`);
  });
  equal("the editor page's fetches to the listeners are refused", listeners.map((_, i) => editorRoads[`fetch ${i}`]), listeners.map(() => 'refused'));
  road("a frame of the editor page", '/editor-frame.html');
  road("a fetch of the editor page", '/editor-fetch');
  check('a worker for the whole document origin is not registered', !String(editorRoads.worker).startsWith('registered'), String(editorRoads.worker));
  equal(
    'the editor script cannot move the window: to an app address, a closed port or a listener',
    [editorRoads['move app'], editorRoads['move closed'], editorRoads['move listener']].map((v) => String(v).split(' ')[0]),
    ['blocked', 'blocked', 'blocked'],
  );
  const docPage = editorFrames(EDITOR);
  await inFrame(driver, docPage, () =>
    driver.script(
      `arguments[0].forEach(function (src) { var f = document.createElement('iframe'); f.src = src; document.body.appendChild(f); }); return true;`,
      [[...listeners.map((l) => `${l.origin}/doc-frame.html?road=docserver`), `${listeners[0].origin}/bomb.html?road=docserver`]],
    ),
  );
  road('a frame of a document server page', '/doc-frame.html');
  // The control: a frame the document server page may load, on its own origin, loads.
  const controlFrame = await inFrame(driver, docPage, () =>
    driver.scriptAsync(`var f = document.createElement('iframe'); f.onload = function () { done(f.contentDocument && f.contentDocument.readyState); }; f.src = arguments[0]; document.body.appendChild(f);`, [`${DOCUMENT_ORIGIN}${PROXY}/web-apps/apps/documenteditor/main/index.html?control=1`]),
  );
  check("the control frame of the document server page loads", controlFrame === 'complete' || controlFrame === 'interactive', String(controlFrame));
  await pause(500);
  check('the window stayed on the app with the editor open', (await driver.script('return window.__stay;')) === 'here' && !!(await driver.find(EDITOR)), await driver.script('return location.href;'));
  equal('the API still answers after the flood page was framed', await driver.call(`fetch('/harbex/api/v1/auth/me').then(function (r) { return r.status; })`), { ok: true, value: 200 });
  await control('POST', '/docserver/prelude', { prelude: '' });
  await closeEditor(driver);
  // A reload after the flood page was framed shows the app, signed in, in the folder it was.
  await driver.send('POST', `${driver.session}/url`, { url: `${GATEWAY_ORIGIN}/harbex/` });
  check('a reload after the flood page was framed shows the app with its list', !!(await until('the reloaded app with its list', () => driver.find(nameIn('路')), 30000)), '');
  await driver.script('window.__stay = "here"; return true;');
  await enterFolder(driver, '路', '报告.docx');
  road('the cookie flood page framed by a document server page', '/bomb.html');

  // The next editor page is the gateway's own, with its title and its policy.
  await openEditor(driver, '报告.docx');
  const hostPage = await until('the next editor page', () =>
    inFrame(driver, editorFrames(EDITOR)[0], () =>
      driver.scriptAsync(`fetch(location.href).then(function (r) { done({ title: document.title, path: location.pathname, policy: r.headers.get('content-security-policy') || '' }); }, function (e) { done(null); });`),
    ),
  );
  check(
    "after the worker for \"/\" the next editor page is the gateway's, with its title and policy",
    hostPage.title === '文档编辑器' && hostPage.path === '/harbex/office-host.html' && hostPage.policy.includes(`frame-ancestors ${GATEWAY_ORIGIN}`),
    JSON.stringify(hostPage),
  );
  await closeEditor(driver);

  // A service reply that redirects the app page's own picture onto a listener: the redirect is
  // refused like the address itself.
  for (const [i, l] of listeners.entries()) {
    await control('POST', '/fail', { route: `/harbex/api/v1/docs/moved${i}.png`, status: 302, body: '', content_type: 'text/plain', headers: { location: `${l.origin}/redirected.png?road=redirect` }, times: -1 });
  }
  // The control: one redirected onto the service's own picture shows.
  await control('POST', '/fail', { route: '/harbex/api/v1/docs/moved-home.png', status: 302, body: '', content_type: 'text/plain', headers: { location: `${cloud.origin}${SERVICE_PICTURE}` }, times: -1 });
  const redirected = await driver.scriptAsync(
    `Promise.all(arguments[0].map(function (src) { return new Promise(function (resolve) { var i = new Image(); i.onload = function () { resolve('loaded'); }; i.onerror = function () { resolve('refused'); }; i.src = src; }); })).then(done);`,
    [[...listeners.map((_, i) => `/harbex/api/v1/docs/moved${i}.png`), '/harbex/api/v1/docs/moved-home.png']],
  );
  equal("the app page's pictures that the service redirects onto the listeners are refused, the control onto the service shows", redirected, [...listeners.map(() => 'refused'), 'loaded']);
  road("a service's redirect of the app page's picture", '/redirected.png');

  // The app page's own navigations: to IPv6 loopback, to a listener by address, link and form.
  const target = `${listeners[0].origin}/app-nav`;
  await driver.script(`location.href = 'http://[::1]:17321/harbex/'; return true;`);
  await driver.script(`location.href = arguments[0] + '?by=href'; return true;`, [target]);
  await driver.script(`var a = document.createElement('a'); a.href = arguments[0] + '?by=link'; document.body.appendChild(a); a.click(); a.remove(); return true;`, [target]);
  await driver.script(`var f = document.createElement('form'); f.method = 'GET'; f.action = arguments[0]; var i = document.createElement('input'); i.name = 'by'; i.value = 'form'; f.appendChild(i); document.body.appendChild(f); f.submit(); f.remove(); return true;`, [target]);
  await pause(1500);
  equal('the window stays on the app after its own navigations elsewhere', await driver.script('return [window.__stay, location.origin];'), ['here', GATEWAY_ORIGIN]);
  road("the app page's navigations (an address, a link, a form)", '/app-nav');

  // Nothing reached any listener, so nothing carried the secret; at the service only the
  // gateway's own office-proxy calls carry a cookie (its harbex_at).
  equal('no listener was asked anything', asked(), []);
  check('no request to a listener carried the launch secret', !asked().some((a) => a.cookie.includes(SECRET_COOKIE)), JSON.stringify(asked()));
  const withCookie = (await control('GET', '/log')).list.filter((e) => e.headers?.cookie !== undefined && !e.path.startsWith(PROXY));
  equal('at the service no request but an office-proxy one carries a cookie', withCookie.map((e) => e.path), []);
  const table = [];
  for (const l of listeners) for (const r of roads) table.push(`${l.name} × ${r.name}: ${l.asked.some((a) => a.path.includes(r.mark)) ? 'REACHED' : 'refused, nothing asked'}`);
  table.push(`${listeners[0].name} × the editor script's top.location: ${listeners[0].asked.some((a) => a.path.includes('/top-move')) ? 'REACHED' : 'refused, nothing asked'}`);
  table.push(`[::1]:17321 × the app page's navigation to [::1]: ${ipv6App.asked.length ? 'REACHED' : 'refused, nothing asked'}`);
  console.log(`the road table:\n  ${table.join('\n  ')}`);

  // An endless loop in the editor script: the shell's own notice, and 重新载入 gives back the app.
  await control('POST', '/docserver/prelude', { prelude: ENDLESS });
  await openInPane(driver, '报告.docx');
  await driver.click(await driver.find(button('在线编辑', PANE)));
  const started = Date.now();
  const notice = await until('the notice that the page does not answer', () => windowsNamed(HANG_TITLE)[0], 15000);
  const after = Date.now() - started;
  check(`the notice appears within 10 s (${after} ms)`, after < 10000, String(after));
  await control('POST', '/docserver/prelude', { prelude: '' });
  await control('DELETE', '/log');
  run('xdotool', ['windowactivate', '--sync', notice]);
  run('xdotool', ['key', 'Right', 'space']);
  await until('the notice to go', () => !windowsNamed(HANG_TITLE).length, 10000);
  // The page's process is a new one, which the driver's session does not follow: what the
  // reloaded app does is read where it lands, at the service.
  const calls = await until('the reloaded app to sign in and list the drive', async () => {
    const { list } = await control('GET', '/log');
    const me = list.some((e) => e.method === 'GET' && e.path === '/harbex/api/v1/auth/me' && e.status === 200 && e.auth === 'bearer');
    const listed = list.some((e) => e.method === 'GET' && e.path.endsWith('/children') && e.status === 200 && e.auth === 'bearer');
    return me && listed ? list : null;
  }, 40000);
  check('重新载入 brings back the app, signed in, listing the drive', calls.length > 0, '');
  check('no notice is left', !windowsNamed(HANG_TITLE).length, 'a notice is still shown');

  await driver.close().catch(() => undefined);
  await Promise.all([...listeners.map((l) => l.close()), ipv6App.close()]);
}

await runShellSuite('harbex-loopback-e2e-', main);
