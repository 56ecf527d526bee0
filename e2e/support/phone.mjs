// The web client as a phone sees it, in headless Chromium: a handheld User-Agent (the device
// word at its end picks the mobile interface), a phone-sized viewport with touch at device scale
// 3, and touch gestures sent through the DevTools protocol, since Playwright's tap alone cannot
// hold, drag or pull.
/* global window -- page.evaluate callbacks run in the page */
import assert from 'node:assert/strict';
import { DEMO } from './servers.mjs';

export const PHONE_UA = {
  android:
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36 tinglan(ABC_1) Android',
  iphone:
    'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Safari/604.1 iPhone',
  /**
   * A plain mobile browser: no IM marker, so sign-in goes through the login screen. The device
   * word counts only after an app name with its service code, as a host appends them.
   */
  browser:
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36 Harbex(local) Android',
};

export const PHONE_VIEWPORT = { width: 390, height: 844 };

/** Options of `browser.newContext` for a phone; `overrides` win. */
export function phoneContextOptions(userAgent = PHONE_UA.browser, overrides = {}) {
  return {
    userAgent,
    viewport: PHONE_VIEWPORT,
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    ...overrides,
  };
}

/**
 * An init script that makes the browser report a cellular connection (`navigator.connection.type`
 * is undefined in this Chromium); `window.__setConnection('wifi')` switches it later.
 */
export const CELLULAR_CONNECTION = `(() => {
  let type = 'cellular';
  const connection = { get type() { return type; }, effectiveType: '4g', addEventListener() {}, removeEventListener() {} };
  Object.defineProperty(navigator, 'connection', { configurable: true, get: () => connection });
  window.__setConnection = (next) => { type = next; };
})();`;

/**
 * An init script that makes the page online: in a network namespace with only loopback this
 * Chromium reports itself offline and `context.setOffline` fires no events. `window.__setOnline(false)`
 * goes offline as the browser does (the value flips, then the window hears "offline").
 */
export const ONLINE_SWITCH = `(() => {
  let online = true;
  Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => online });
  window.__setOnline = (next) => {
    if (online === !!next) return;
    online = !!next;
    window.dispatchEvent(new Event(online ? 'online' : 'offline'));
  };
})();`;

/** Signs the context in through the service's e-mail login, so the page opens signed in. */
export async function signInContext(context, cloud, { email = DEMO.email, password = DEMO.password } = {}) {
  const reply = await context.request.post(`${cloud.origin}/harbex/api/v1/auth/email/login`, { data: { email, password } });
  const body = await reply.json();
  assert.equal(body.code, 0, `login refused: ${JSON.stringify(body)}`);
}

/**
 * Opens a phone page on the fake service; `signedIn` logs the context in first (as `account`,
 * the demo account by default). `beforeOpen(page)` runs on the new page before it loads, e.g. to
 * change the account behind the session or to install a controlled clock. The page starts
 * online (`ONLINE_SWITCH`) unless `online` is false.
 */
export async function openPhone(
  browser,
  cloud,
  { userAgent = PHONE_UA.browser, signedIn = true, account, path = '/harbex/', init = [], beforeOpen, online = true, ...overrides } = {},
) {
  const context = await browser.newContext(phoneContextOptions(userAgent, overrides));
  for (const script of online ? [ONLINE_SWITCH, ...init] : init) await context.addInitScript(script);
  if (signedIn) await signInContext(context, cloud, account);
  const page = await context.newPage();
  if (beforeOpen) await beforeOpen(page);
  await page.goto(`${cloud.origin}${path}`);
  return { context, page, touch: await touchPad(page) };
}

/**
 * Touch gestures on one page, in CSS pixels of the viewport. Every gesture moves in small steps
 * with a frame between them, as a finger does, so that move handlers see the path.
 */
export async function touchPad(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y]) => ({ x, y })) });
  const frame = () => page.evaluate(() => new Promise((resolve) => window.requestAnimationFrame(() => resolve())));

  async function drag(from, to, { steps = 10, holdMs = 0, release = true } = {}) {
    await send('touchStart', [from]);
    if (holdMs) await page.waitForTimeout(holdMs);
    for (let i = 1; i <= steps; i += 1) {
      const x = from[0] + ((to[0] - from[0]) * i) / steps;
      const y = from[1] + ((to[1] - from[1]) * i) / steps;
      await send('touchMove', [[x, y]]);
      await frame();
    }
    if (release) await send('touchEnd', []);
  }

  async function centre(locator) {
    const box = await locator.boundingBox();
    assert.ok(box, 'the element is not on screen');
    return { box, x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  return {
    /** A finger held still on the element for `ms`, then lifted. */
    async longPress(locator, ms = 700) {
      const { x, y } = await centre(locator);
      await send('touchStart', [[x, y]]);
      await page.waitForTimeout(ms);
      await send('touchEnd', []);
    },
    /** A horizontal swipe across the element, starting `fromRight` px inside its right edge. */
    async swipeLeft(locator, distance = 180, { fromRight = 20 } = {}) {
      const { box, y } = await centre(locator);
      const x = box.x + box.width - fromRight;
      await drag([x, y], [x - distance, y]);
    },
    /** A swipe that starts `edge` px from the element's left edge, moving right then left. */
    async swipeFromEdge(locator, edge = 20, distance = 160) {
      const { box, y } = await centre(locator);
      const x = box.x + edge;
      await drag([x, y], [x + distance, y]);
    },
    /** A downward pull of `distance` px starting at the element's top part. */
    async pull(locator, distance, options) {
      const { box, x } = await centre(locator);
      const y = box.y + 30;
      await drag([x, y], [x, y + distance], { steps: 14, ...options });
    },
    drag,
    send,
  };
}
