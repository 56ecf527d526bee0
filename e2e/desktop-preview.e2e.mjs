// The preview pane in the real shell window under Xvfb, driven through WebKitWebDriver against
// the fake cloud service. The service speaks of itself under a public origin the window cannot
// reach, so the pane works only through signed addresses moved onto the gateway: a Markdown file
// rendered with its markup shown as text, a Markdown file whose pictures and links point at the
// page's own origin in several spellings (none rendered, none requested), an HTML page whose
// script, pictures, frames and forms run in its own sandbox and reach neither the page, its
// storage, the shell's bridge nor the service with the user's session, an HTML page that tries
// to open windows (none opens, no request leaves for them), and a picture at its natural width. Run inside dbus-run-session + scripts/with-desktop;
// exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import { MARKDOWN, png } from './support/previewFiles.mjs';
import { DEMO, listen } from './support/servers.mjs';
import { runShellSuite, until } from './support/webdriver.mjs';
import { enterFolder, GATEWAY_ORIGIN, openInPane, PANE, UNREACHABLE_ORIGIN, windowSuite } from './support/windowPane.mjs';

// Tells the page what it could reach. Its own bridge, should the shell have put one into the
// frame, is asked for the remembered login; the answer comes in a message of its own, so that a
// call that never settles cannot hold back the rest of the report.
const PAGE = `<!doctype html><meta charset="utf-8"><h1>页面</h1><script>
var r = { ran: true };
try { r.parent = String(parent.document.title); } catch (e) { r.parent = 'blocked'; }
try { r.cookie = document.cookie; } catch (e) { r.cookie = 'blocked'; }
try { localStorage.setItem('k', '1'); r.storage = 'open'; } catch (e) { r.storage = 'blocked'; }
try { r.bridge = typeof parent.__HARBEX_SHELL__; } catch (e) { r.bridge = 'blocked'; }
r.ownBridge = typeof window.__HARBEX_SHELL__;
if (window.__HARBEX_SHELL__) {
  Promise.resolve().then(function () { return window.__HARBEX_SHELL__.savedLogin(); }).then(
    function (v) { parent.postMessage({ frameLogin: 'answered ' + JSON.stringify(v) }, '*'); },
    function (e) { parent.postMessage({ frameLogin: 'refused ' + (e && e.message) }, '*'); });
}
document.body.insertAdjacentHTML('beforeend', '<img src="/harbex/api/v1/auth/me?probe=img">' +
  '<iframe name="sink" src="/harbex/api/v1/auth/me?probe=nested"></iframe>' +
  '<form target="sink" action="/harbex/api/v1/auth/me"><input name="probe" value="form"></form>');
document.forms[0].submit();
fetch('/harbex/api/v1/auth/me?probe=frame', { credentials: 'include' })
  .then(function (res) { return 'status ' + res.status; }, function () { return 'failed'; })
  .then(function (f) { r.fetch = f; parent.postMessage({ frameReport: r }, '*'); });
</script>`;

// The ways a page opens a window, each at an address of its own on a stand-in that records every
// request: the page tries them all, then says what each call gave.
const POPUPS = [
  { name: 'window.open', path: '/open', attempt: "return window.open(to) ? 'opened' : 'none';" },
  {
    name: 'a link with target=_blank it clicks',
    path: '/link',
    attempt: "var a = document.createElement('a'); a.href = to; a.target = '_blank'; a.textContent = 'x'; document.body.appendChild(a); a.click(); return 'clicked';",
  },
  {
    name: 'a form with target=_blank it submits',
    path: '/form',
    attempt: "var f = document.createElement('form'); f.action = to; f.target = '_blank'; document.body.appendChild(f); f.submit(); return 'submitted';",
  },
];
const popupPage = (origin) => `<!doctype html><meta charset="utf-8"><h1>弹窗</h1><script>
var r = {};
${POPUPS.map((p) => `try { r[${JSON.stringify(p.path)}] = (function (to) { ${p.attempt} })(${JSON.stringify(origin + p.path)}); } catch (e) { r[${JSON.stringify(p.path)}] = 'threw ' + e.name; }`).join('\n')}
parent.postMessage({ popupReport: r }, '*');
</script>`;

// What the frame tells the page, and the page's own uncaught errors, kept from now on.
const LISTEN = `
  if (!window.__frameReports) {
    window.__frameReports = [];
    window.__frameLogins = [];
    window.__popupReports = [];
    window.__pageErrors = [];
    window.addEventListener('error', function (e) { window.__pageErrors.push(String(e.message)); });
    window.addEventListener('unhandledrejection', function (e) { window.__pageErrors.push(String(e.reason)); });
    window.addEventListener('message', function (e) {
      if (e.data && e.data.frameReport) window.__frameReports.push(e.data.frameReport);
      if (e.data && e.data.frameLogin) window.__frameLogins.push(e.data.frameLogin);
      if (e.data && e.data.popupReport) window.__popupReports.push(e.data.popupReport);
    });
  }
  return true;`;

async function main({ check, equal, children, temp }) {
  const { control, node, signIn, keep } = await windowSuite({ children, temp });
  const put = (name, bytes) => control('POST', '/files', { email: DEMO.email, path: `/预览/${name}`, content_base64: Buffer.from(bytes).toString('base64') });
  await put('说明.md', Buffer.from(MARKDOWN));
  const OWN = ['http://127.0.0.1:17321', 'http://127.1:17321', 'http://2130706433:17321', 'http://0x7f.0.0.1:17321', 'http://127.0.0.2:17322', 'http://2130706434:17322'];
  await put(
    '自己.md',
    Buffer.from(['# 自己的地址', '', ...OWN.flatMap((o, i) => [`![图${i}](${o}/harbex/api/v1/auth/me?probe=md-img-${i})`, `[链接${i}](${o}/harbex/api/v1/auth/me?probe=md-link-${i})`, '']), '![外面](https://img.invalid/a.png)'].join('\n')),
  );
  await put('页面.html', Buffer.from(PAGE));
  await put('图.png', png(37, 21));
  const asked = [];
  const standIn = await listen((req, res) => {
    asked.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end('<title>opened</title>');
  });
  await put('弹窗.html', Buffer.from(popupPage(standIn.origin)));

  const driver = await signIn();
  await driver.script(LISTEN);
  await enterFolder(driver, '预览', '说明.md');

  const signed = await driver.call(`fetch('/harbex/api/v1/preview/url/${(await node('图.png')).id}').then(function (r) { return r.json(); })`);
  check('the service signs addresses on its public origin, which the window cannot reach', String(signed.value?.data?.url).startsWith(`${UNREACHABLE_ORIGIN}/`), JSON.stringify(signed));

  // Markdown: rendered from the text read through the gateway, its markup shown as text.
  await openInPane(driver, '说明.md');
  await driver.wait('the rendered Markdown', `${PANE}//*[contains(@class,'pv-markdown')]//h1[normalize-space(.)='周报标题']`, 15000);
  const md = await driver.script(`var md = document.querySelector('.pv-pane .pv-markdown');
    var lang = md.querySelector('.pv-md-code.has-lang .pv-md-lang');
    return { items: md.querySelectorAll('ul > li').length, head: md.querySelector('table th') && md.querySelector('table th').textContent,
             lang: lang && lang.textContent, live: md.querySelectorAll('script, img, a').length, text: md.textContent,
             owned: window.__owned === undefined ? null : String(window.__owned) };`);
  equal('a Markdown file opens beside the list with its list, table and code rendered', { items: md.items, head: md.head, lang: md.lang }, { items: 2, head: '名称', lang: 'js' });
  const asText = ['<script>window.__owned = "script"</script>', '<img src=x onerror=', '[点我](javascript:window.__owned=1)'];
  check('<script>, <img onerror> and a javascript: link appear as text', asText.every((t) => md.text.includes(t)), md.text);
  equal('nothing of the file became live markup, and none of it ran', { live: md.live, owned: md.owned }, { live: 0, owned: null });
  await keep(driver, 'desktop-preview-markdown.png');

  // Markdown pointing at the page's own origin, however spelled: nothing rendered, nothing asked.
  await control('DELETE', '/log');
  await openInPane(driver, '自己.md');
  await driver.wait('the rendered Markdown', `${PANE}//*[contains(@class,'pv-markdown')]//h1[normalize-space(.)='自己的地址']`, 15000);
  const own = await driver.script(`var md = document.querySelector('.pv-pane .pv-markdown');
    return { img: Array.prototype.map.call(md.querySelectorAll('img'), function (i) { return i.getAttribute('src'); }),
             links: md.querySelectorAll('a').length };`);
  equal("no picture or link of the page's own origin is rendered; another picture is", own, { img: ['https://img.invalid/a.png'], links: 0 });
  const mdProbes = (await control('GET', '/log?path=/harbex/api/v1/auth/me')).list.filter((e) => String(e.query.probe).startsWith('md-'));
  equal('the Markdown file made no request with the session', mdProbes, []);

  // HTML: the page's script runs in a frame of its own opaque origin.
  await control('DELETE', '/log');
  await openInPane(driver, '页面.html');
  await driver.wait('the HTML frame', `${PANE}//iframe[contains(@class,'pv-frame')]`, 15000);
  const frame = await driver.script(`var f = document.querySelector('.pv-pane iframe.pv-frame'); return { sandbox: f.getAttribute('sandbox'), src: f.getAttribute('src') };`);
  equal('the HTML page is the fetched text in a frame without same-origin', frame, { sandbox: 'allow-scripts allow-forms allow-modals', src: null });
  const [report] = await until('the frame to report', () => driver.script('return window.__frameReports.length ? window.__frameReports : null;'), 15000);
  // WebKit answers an opaque origin's document.cookie with nothing instead of throwing.
  equal(
    "the page's script runs but reaches neither parent.document, cookies, storage nor the parent's bridge",
    { ran: report.ran, parent: report.parent, cookie: report.cookie === '' ? 'none' : report.cookie, storage: report.storage, bridge: report.bridge },
    { ran: true, parent: 'blocked', cookie: 'none', storage: 'blocked', bridge: 'blocked' },
  );
  if (report.ownBridge !== 'undefined') {
    const login = await until('the frame bridge to answer', () => driver.script('return window.__frameLogins[0] || null;'), 10000).catch(() => 'no answer');
    check('a bridge inside the frame never answers the remembered login', !login.startsWith('answered') && !login.includes(DEMO.password), login);
  } else {
    check('the frame has no bridge of its own', true);
  }
  // The frame's picture, its nested frame and its form go out as cross-site requests (the frame
  // has an opaque origin): the gateway refuses them, however they are marked for the cookie.
  const probes = (await control('GET', '/log?path=/harbex/api/v1/auth/me')).list.filter((e) => ['frame', 'img', 'nested', 'form'].includes(e.query.probe));
  equal('no request of the frame reaches the service with the session', probes.filter((e) => e.auth !== 'none' || e.token_user), []);
  equal(`in the window the frame's fetch (${report.fetch}), picture, frame and form never reach the service at all`, probes.length, 0);
  equal('the frame left nothing in the page storage', await driver.script("return localStorage.getItem('k');"), null);
  await keep(driver, 'desktop-preview-html.png');

  // The preview opens no window: the page tried each way (its report comes after all of them),
  // the window has its one web view, and the stand-in was never asked.
  await openInPane(driver, '弹窗.html');
  const [tried] = await until('the popup page to report', () => driver.script('return window.__popupReports.length ? window.__popupReports : null;'), 15000);
  const views = await driver.send('GET', `${driver.session}/window/handles`);
  for (const popup of POPUPS) {
    check(`${popup.name}: the page tried it (${tried[popup.path]})`, typeof tried[popup.path] === 'string' && tried[popup.path] !== 'opened', JSON.stringify(tried));
    equal(`${popup.name}: no window opened and nothing reached the address`, { views: views.length, asked: asked.filter((u) => u.startsWith(popup.path)) }, { views: 1, asked: [] });
  }

  // A picture, drawn from its address on the gateway.
  await openInPane(driver, '图.png');
  const img = await until('the picture to load', () =>
    driver.script(`var i = document.querySelector('.pv-pane .pv-media img');
      return i && i.complete && i.naturalWidth ? { width: i.naturalWidth, height: i.naturalHeight, src: i.src } : null;`),
  );
  equal('a picture has its natural width', { width: img.width, height: img.height }, { width: 37, height: 21 });
  check('the picture comes through the gateway under the API path', img.src.startsWith(`${GATEWAY_ORIGIN}/harbex/api/v1/`), img.src);
  await keep(driver, 'desktop-preview-image.png');
  equal('no uncaught page errors', await driver.script('return window.__pageErrors;'), []);
  equal('by the end no request reached the window stand-in', asked, []);

  await driver.close().catch(() => undefined);
}

await runShellSuite('harbex-preview-e2e-', main);
