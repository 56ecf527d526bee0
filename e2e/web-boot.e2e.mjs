// The built web client in headless Chromium: the host page's structure and script order, the
// loader choosing the wide-screen or the mobile bundle from the User-Agent alone, a deep link
// kept across boot, and the source maps. apps/web/dist is served under /harbex/ by a small
// static server, as the gateway serves it.
/* global document, window, location, DOMParser -- page.evaluate callbacks run in the page */
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { launchChromium, pageErrors } from './support/chromium.mjs';
import { reporter } from './support/report.mjs';
import { requireBuilt, webDist as dist } from './support/repo.mjs';
import { serveWebBuild } from './support/servers.mjs';

requireBuilt({ web: true });
// The mobile interface's style sheets: the built sheets that style the mobile body class. The
// wide-screen entry's own sheet shares the entry's file name, so names alone cannot tell them.
const mobileSheets = new Set(
  readdirSync(join(dist, 'assets'))
    .filter((f) => f.endsWith('.css') && readFileSync(join(dist, 'assets', f), 'utf8').includes('body.m-app'))
    .map((f) => `/harbex/assets/${f}`),
);

const { origin, close: closeServer } = await serveWebBuild(dist);
const { step, finish } = reporter({ label: 'web-boot' });
const browser = await launchChromium();

const CHROME = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';
const UA = {
  shell: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Harbex(local) desktop',
  browser: CHROME,
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 tinglan(ABC_1) iPhone',
  android: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36 tinglan(ABC_1) Android ',
  glued: `${CHROME} tinglan(ABC_1)iPhone`,
};

/** Opens the page in a fresh context and waits until an interface is mounted. */
async function boot(userAgent, { path = '/harbex/', viewport = { width: 1280, height: 800 } } = {}) {
  const context = await browser.newContext({ userAgent, viewport });
  const page = await context.newPage();
  const requests = [];
  // This static server is no service: the page's first API call (the session check) fails
  // here by design, and only that is not a boot error.
  const apiMiss = (m) =>
    m.text().startsWith('Failed to load resource') && new URL(m.location().url || origin).pathname.startsWith('/harbex/api/');
  const errors = pageErrors(page, { console: true, ignore: apiMiss });
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  await page.goto(`${origin}${path}`);
  await page.waitForSelector('#root > *', { timeout: 15000 });
  const state = await page.evaluate(() => ({
    mobile: document.body.classList.contains('m-app'),
    android: document.body.classList.contains('m-android'),
    ios: document.body.classList.contains('m-ios'),
    hash: location.hash,
    entry: window.__VEXIL_ENTRY_URL__,
  }));
  const bundles = requests.filter((p) => /\/assets\/main-[^/]+\.js$/.test(p));
  const sheets = requests.filter((p) => mobileSheets.has(p));
  return { context, page, errors, state, bundles, sheets };
}

await step('the host page has its parts in order under /harbex/', async () => {
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/harbex/appicon.png`);
  const parts = await page.evaluate((text) => {
    const doc = new DOMParser().parseFromString(text, 'text/html');
    return {
      doctype: doc.doctype?.name,
      lang: doc.documentElement.lang,
      head: [...doc.head.children].map((el) => {
        if (el.tagName === 'META') return el.getAttribute('charset') ? `meta charset=${el.getAttribute('charset')}` : `meta ${el.name}=${el.content}`;
        if (el.tagName === 'TITLE') return `title ${el.textContent}`;
        if (el.tagName === 'LINK') return `link ${el.rel} ${el.type} ${el.getAttribute('href')}`;
        if (el.tagName === 'SCRIPT') {
          if (!el.src) return `inline ${el.textContent.trim()}`;
          return `script ${el.type || 'classic'}${el.hasAttribute('crossorigin') ? ' crossorigin' : ''} ${el.getAttribute('src')}`;
        }
        return el.tagName;
      }),
      body: [...doc.body.children].map((el) => `${el.tagName.toLowerCase()}#${el.id}:${el.childNodes.length}`),
    };
  }, html);
  assert.equal(parts.doctype, 'html');
  assert.equal(parts.lang, 'zh-CN');
  assert.deepEqual(parts.head.slice(0, 6), [
    'meta charset=UTF-8',
    'meta viewport=width=device-width, initial-scale=1.0, viewport-fit=cover',
    'title 汀岚云盘',
    'link icon image/png /harbex/appicon.png',
    'script classic /harbex/jsapi.js',
    "inline window.__VEXIL_ENTRY_URL__ = String(location.href || '').split('#')[0];",
  ]);
  assert.match(parts.head[6], /^script module crossorigin \/harbex\/assets\/index-[\w-]+\.js$/);
  assert.equal(parts.head.length, 7);
  assert.deepEqual(parts.body, ['div#root:0']);
  const icon = readFileSync(join(dist, 'appicon.png'));
  assert.equal(icon.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([icon.readUInt32BE(16), icon.readUInt32BE(20), icon[25]], [32, 32, 6]);
  await context.close();
});

await step('the desktop shell gets the wide-screen bundle only', async () => {
  const run = await boot(UA.shell);
  assert.equal(run.state.mobile, false);
  assert.equal(run.bundles.length, 1, `bundles: ${run.bundles}`);
  assert.deepEqual(run.sheets, []);
  assert.deepEqual(run.errors, []);
  await run.context.close();
});

await step('a plain browser on a phone-sized window still gets the wide-screen interface', async () => {
  const run = await boot(UA.browser, { viewport: { width: 390, height: 844 } });
  assert.equal(run.state.mobile, false);
  assert.equal(run.bundles.length, 1);
  const glued = await boot(UA.glued, { viewport: { width: 390, height: 844 } });
  assert.equal(glued.state.mobile, false);
  assert.equal(glued.bundles[0], run.bundles[0]);
  await run.context.close();
  await glued.context.close();
});

await step('the IM client on phones gets the mobile bundle and its device class', async () => {
  const pc = await boot(UA.shell);
  const iphone = await boot(UA.iphone, { viewport: { width: 1280, height: 800 } });
  assert.equal(iphone.state.mobile, true);
  assert.equal(iphone.state.ios, true);
  assert.equal(iphone.bundles.length, 1);
  assert.notEqual(iphone.bundles[0], pc.bundles[0]);
  assert.equal(iphone.sheets.length, 1);
  const android = await boot(UA.android, { viewport: { width: 412, height: 915 } });
  assert.deepEqual([android.state.mobile, android.state.android, android.state.ios], [true, true, false]);
  assert.deepEqual([...iphone.errors, ...android.errors], []);
  for (const run of [pc, iphone, android]) await run.context.close();
});

await step('the shim runs first, the entry URL has no fragment, and a deep link survives boot', async () => {
  const run = await boot(UA.shell, { path: '/harbex/?tenant_code=acme#/node/9' });
  assert.equal(run.state.hash, '#/node/9');
  assert.equal(run.state.entry, `${origin}/harbex/?tenant_code=acme`);
  const bridge = await run.page.evaluate(
    () =>
      new Promise((resolve) => {
        window.vexil.getAuthCode({ onFail: (e) => resolve({ message: e.message, code: e.code }) });
      }),
  );
  assert.deepEqual(bridge, { message: 'VexilJSSDK is unavailable', code: null });
  await run.context.close();
});

await step('every script has a version-3 source map that carries its sources', async () => {
  const assets = join(dist, 'assets');
  const scripts = readFileSync(join(dist, 'index.html'), 'utf8').match(/assets\/index-[\w-]+\.js/g);
  assert.ok(scripts?.length === 1);
  const js = readdirSync(assets).filter((f) => f.endsWith('.js'));
  assert.ok(js.length >= 4, `scripts: ${js}`);
  for (const name of js) {
    const map = JSON.parse(readFileSync(join(assets, `${name}.map`), 'utf8'));
    assert.equal(map.version, 3, name);
    assert.equal(map.sourcesContent.length, map.sources.length, name);
    assert.ok(map.sourcesContent.every((s) => typeof s === 'string' && s.length > 0), name);
    assert.ok(readFileSync(join(assets, name), 'utf8').includes(`sourceMappingURL=${name}.map`), name);
  }
  const loader = JSON.parse(readFileSync(join(assets, `${scripts[0].slice('assets/'.length)}.map`), 'utf8'));
  assert.ok(loader.sources.some((s) => s.endsWith('apps/web/src/main.ts') || s.endsWith('src/main.ts')), loader.sources.join());
});

await browser.close();
await closeServer();
process.exit(finish());
