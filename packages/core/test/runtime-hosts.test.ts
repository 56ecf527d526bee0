// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/?tenant_code=a%20b&x=1#/node/3" }

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearAuthErrorFromUrl,
  currentTenantCode,
  htmlPreviewUrl,
  isInImWebview,
  pageResourceUrl,
  pageUrl,
  publicShareUrl,
  readAuthError,
  realtimeUrl,
  resolveAvatar,
  sharePageUrl,
  shellDropsWebSocket,
} from '../src/runtime';
import { isIosDevice, isPcDevice, shellDeviceType } from '../src/device';

const CHROME = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';
const SHELL = `Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Harbex(local) desktop`;
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 tinglan(ABC_1) iPhone';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36 tinglan(ABC_1) Android ';
const IM_MAC = `${CHROME} tinglan(ABC_1) macos`;
const IM_WIN = `${CHROME} tinglan(ABC_1) windows`;

describe('device routing', () => {
  it.each([
    ['the desktop shell', SHELL, 'desktop', true, false],
    ['a plain browser', CHROME, '', true, false],
    ['the IM client on an iPhone', IPHONE, 'iphone', false, true],
    ['the IM client on Android', ANDROID, 'android', false, false],
    ['no blank before the word', `${CHROME} tinglan(ABC_1)iPhone`, '', true, false],
    ['a 65-character service code', `${CHROME} tinglan(${'a'.repeat(65)}) iPhone`, '', true, false],
    ['a 64-character service code', `${CHROME} tinglan(${'a'.repeat(64)}) ipad`, 'ipad', false, true],
    ['"Mobile" in the system part only', `${CHROME} Mobile`, '', true, false],
    ['the IM client on a Mac', IM_MAC, 'macos', true, false],
  ])('%s', (_name, ua, word, pc, ios) => {
    expect(shellDeviceType(ua)).toBe(word);
    expect(isPcDevice(ua)).toBe(pc);
    expect(isIosDevice(ua)).toBe(ios);
  });
});

describe('host tests', () => {
  it.each([
    ['desktop shell', SHELL, '', false, false],
    ['IM on macOS', IM_MAC, 'Win32', true, true],
    ['IM on Windows', IM_WIN, 'Win32', true, false],
    ['IM on Windows, Mac platform', IM_WIN, 'MacIntel', true, true],
    ['dart:io on a Macintosh', 'Dart/3.1 (dart:io) Macintosh', '', false, true],
    ['"Macintosh" is not the word macos', `Mozilla/5.0 (Macintosh) MorValeIM/2.0`, 'Win32', true, false],
    ['macos inside a longer word', `${CHROME} Zivedovir(X) macosx`, 'Linux', true, false],
    ['Electron counts as IM', `${CHROME} Electron/28.0`, 'MacIntel', true, false],
  ])('%s', (_name, ua, platform, im, drops) => {
    expect(isInImWebview(ua)).toBe(im);
    expect(shellDropsWebSocket(ua, platform)).toBe(drops);
  });

  it('reads the tenant code from a clean query, else from the User-Agent', () => {
    // The query here holds a blank, so the User-Agent's code wins.
    expect(currentTenantCode(SHELL)).toBe('local');
    expect(currentTenantCode(CHROME)).toBeUndefined();
    history.replaceState(null, '', '/harbex/?tenant_code=%20acme-1%20');
    expect(currentTenantCode(SHELL)).toBe('acme-1');
  });
});

describe('addresses', () => {
  afterEach(() => history.replaceState(null, '', '/harbex/'));

  it('gives the page address without query or fragment', () => {
    history.replaceState(null, '', '/harbex/?a=1#/x');
    expect(pageUrl()).toBe('http://127.0.0.1:17321/harbex/');
  });

  it('reads and removes auth_error without touching the rest', async () => {
    history.replaceState(null, '', '/harbex/?auth_error=denied&keep=1#/node/5');
    const onHash = vi.fn();
    window.addEventListener('hashchange', onHash);
    expect(readAuthError()).toBe('denied');
    clearAuthErrorFromUrl();
    expect(location.href).toBe('http://127.0.0.1:17321/harbex/?keep=1#/node/5');
    expect(readAuthError()).toBeNull();
    clearAuthErrorFromUrl();
    expect(location.href).toBe('http://127.0.0.1:17321/harbex/?keep=1#/node/5');
    // hashchange is fired as a later task: a change made afterwards comes after any it caused.
    await hashChangedTo('#/fence');
    window.removeEventListener('hashchange', onHash);
    expect(onHash.mock.calls.map(([e]) => new URL((e as HashChangeEvent).newURL).hash)).toEqual(['#/fence']);
  });

  it('moves service addresses onto the page origin', () => {
    expect(pageResourceUrl('https://cdn.example.com/harbex/api/v1/files/1?sig=ab#p=2')).toBe(
      'http://127.0.0.1:17321/harbex/api/v1/files/1?sig=ab#p=2',
    );
    expect(pageResourceUrl('/harbex/api/v1/x')).toBe('http://127.0.0.1:17321/harbex/api/v1/x');
    expect(pageResourceUrl('blob:http://127.0.0.1:17321/abc')).toBe('blob:http://127.0.0.1:17321/abc');
    expect(pageResourceUrl('javascript:alert(1)')).toBe('javascript:alert(1)');
    expect(htmlPreviewUrl('https://s.example.com/p?sig=1')).toBe('https://s.example.com/p?sig=1&html=1');
  });

  it('builds the realtime address under the API path with no token', () => {
    expect(realtimeUrl()).toBe('ws://127.0.0.1:17321/harbex/api/v1/ws');
  });

  it('prefers the service’s public share address over the page’s own', () => {
    const base = (import.meta.env.BASE_URL || '/harbex/').replace(/\/+$/, '');
    expect(publicShareUrl('tk1')).toBe(`http://127.0.0.1:17321${base}/#/s/tk1`);
    expect(sharePageUrl({ token: 'tk1', url: 'https://pan.example.com/harbex/s/tk1' })).toBe('https://pan.example.com/harbex/#/s/tk1');
    expect(sharePageUrl({ token: 'tk1', url: ' https://pan.example.com/harbex/#/s/tk1 ' })).toBe('https://pan.example.com/harbex/#/s/tk1');
    expect(sharePageUrl({ token: 'tk1', url: 'https://pan.example.com/' })).toBe('https://pan.example.com/#/s/tk1');
    expect(sharePageUrl({ token: 'tk1', url: 'ftp://pan.example.com/s/tk1' })).toBe(publicShareUrl('tk1'));
    expect(sharePageUrl({ token: 'tk1', url: 'not a url' })).toBe(publicShareUrl('tk1'));
    expect(sharePageUrl({ token: 'tk1' })).toBe(publicShareUrl('tk1'));
  });

  it.each([
    [undefined, ''],
    ['https://img.example.com/a.png', 'https://img.example.com/a.png'],
    ['/avatars/7.png', '/harbex/api/v1/avatars/7.png'],
    ['7.png', ''],
    ['data:image/png;base64,AAAA', ''],
  ])('resolveAvatar(%s) = %j', (url, resolved) => {
    expect(resolveAvatar(url)).toBe(resolved);
  });
});

/** Sets the hash and waits for its hashchange event. */
async function hashChangedTo(hash: string): Promise<void> {
  const changed = new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }));
  location.hash = hash;
  await changed;
}
