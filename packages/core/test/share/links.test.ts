// @vitest-environment jsdom

import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, NetworkError } from '../../src/http';
import { createShareClipboardWatch, readClipboardText } from '../../src/share/clipboard';
import { shareHitFromText } from '../../src/share/links';
import { shareOpenFailureText, shareVerifyFailureText } from '../../src/share/offer';
import { readShareTicket, rememberShareTicket, setShareClipboardMuted, shareClipboardMuted } from '../../src/share/tickets';

const TOKEN = 'abcdefghijklmnop';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  sessionStorage.clear();
  localStorage.clear();
  delete window.__HARBEX_SHELL__;
});

describe('shareHitFromText', () => {
  it.each([
    [`看看 https://pan.example.com/harbex/#/s/${TOKEN}。`, `https://pan.example.com/harbex/#/s/${TOKEN}`],
    [`(https://pan.example.com/#/s/${TOKEN})，`, `https://pan.example.com/#/s/${TOKEN}`],
    [`https://pan.example.com/#/s/${TOKEN}）。`, `https://pan.example.com/#/s/${TOKEN}）`],
    [`"HTTPS://PAN.example.com/s/${TOKEN.toUpperCase()}?from=im"`, `HTTPS://PAN.example.com/s/${TOKEN.toUpperCase()}?from=im`],
    [`https://other.example.com/about then #/s/${TOKEN}`, ''],
    [`#/s/${TOKEN}`, ''],
  ])('%s keeps the link %j', (text, link) => {
    expect(shareHitFromText(text, false)).toEqual({ token: TOKEN, link });
  });

  it('takes a bare token only where the user typed a share link', () => {
    expect(shareHitFromText(TOKEN, false)).toBeNull();
    expect(shareHitFromText(` ${TOKEN} `, true)).toEqual({ token: TOKEN, link: '' });
    expect(shareHitFromText('普通的一句话', true)).toBeNull();
  });
});

describe('share tickets and the mute switch', () => {
  it('keeps a ticket per share token in the tab', () => {
    expect(readShareTicket(TOKEN)).toBeNull();
    rememberShareTicket(TOKEN, 'st_1');
    expect(readShareTicket(TOKEN)).toBe('st_1');
    expect(sessionStorage.getItem(`harbex_share_${TOKEN}`)).toBe('st_1');
    expect(readShareTicket('bcdefghijklmnopq')).toBeNull();
  });

  it('sets and clears the mute flag', () => {
    expect(shareClipboardMuted()).toBe(false);
    setShareClipboardMuted(true);
    expect([shareClipboardMuted(), localStorage.getItem('harbex.share.clipboard.mute')]).toEqual([true, '1']);
    setShareClipboardMuted(false);
    expect([shareClipboardMuted(), localStorage.getItem('harbex.share.clipboard.mute')]).toEqual([false, null]);
  });

  it('reads a failing storage as nothing stored and ignores failing writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => rememberShareTicket(TOKEN, 'st_1')).not.toThrow();
    expect(() => setShareClipboardMuted(true)).not.toThrow();
    expect([readShareTicket(TOKEN), shareClipboardMuted()]).toEqual([null, false]);
  });
});

describe('readClipboardText', () => {
  const shell = (extra: object) => {
    window.__HARBEX_SHELL__ = { login: async () => null, logout: async () => null, ...extra };
  };

  it('asks the desktop shell, and gives empty text when it cannot', async () => {
    shell({ readClipboard: async () => `#/s/${TOKEN}` });
    expect(await readClipboardText()).toBe(`#/s/${TOKEN}`);
    shell({ readClipboard: async () => Promise.reject(new Error('剪贴板不可用')) });
    expect(await readClipboardText()).toBe('');
    shell({});
    expect(await readClipboardText()).toBe('');
  });

  it('reads in a browser only with the permission already granted', async () => {
    const readText = vi.fn(async () => 'copied');
    vi.stubGlobal('navigator', { permissions: { query: async () => ({ state: 'prompt' }) }, clipboard: { readText } });
    expect(await readClipboardText()).toBe('');
    expect(readText).not.toHaveBeenCalled();
    vi.stubGlobal('navigator', { permissions: { query: async () => ({ state: 'granted' }) }, clipboard: { readText } });
    expect(await readClipboardText()).toBe('copied');
    vi.stubGlobal('navigator', { permissions: { query: async () => Promise.reject(new TypeError('unknown name')) }, clipboard: { readText } });
    expect(await readClipboardText()).toBe('');
    vi.stubGlobal('navigator', { clipboard: { readText } });
    expect(await readClipboardText()).toBe('');
  });
});

describe('createShareClipboardWatch', () => {
  const link = `https://pan.example.com/harbex/#/s/${TOKEN}`;

  it('offers a copied link once, notes tokens that came another way, and never offers a bare token', async () => {
    let clipboard = link;
    const onHit = vi.fn();
    const watch = createShareClipboardWatch({ enabled: () => true, onHit, read: async () => clipboard });
    await Promise.all([watch.look(), watch.look()]);
    expect(onHit.mock.calls).toEqual([[{ token: TOKEN, link }]]);
    watch.note('bcdefghijklmnopq');
    clipboard = '#/s/bcdefghijklmnopq';
    await watch.look();
    clipboard = 'cdefghijklmnopqr';
    await watch.look();
    expect(onHit).toHaveBeenCalledTimes(1);
  });

  it('does not even read the clipboard while switched off or muted', async () => {
    const read = vi.fn(async () => link);
    let enabled = false;
    const watch = createShareClipboardWatch({ enabled: () => enabled, onHit: vi.fn(), read });
    await watch.look();
    enabled = true;
    setShareClipboardMuted(true);
    await watch.look();
    expect(read).not.toHaveBeenCalled();
  });
});

describe('offer failure texts', () => {
  it.each([
    [new ApiError('分享链接已失效/已过期/密码错误', 10600, 403), '这条分享已经失效'],
    [new ApiError('分享已被撤销', 10600, 403), '这条分享已经失效'],
    [new ApiError('需要提取密码', 10600, 403), '提取密码不正确'],
    [new NetworkError(), '网络连接失败，请检查网络后重试'],
    [new Error(''), '暂时打不开这条分享'],
    ['not an error', '暂时打不开这条分享'],
  ])('opening: %s -> %s', (error, text) => {
    expect(shareOpenFailureText(error)).toBe(text);
  });

  it.each([
    [new ApiError('分享链接已失效/已过期/密码错误', 10600, 403), '提取密码不正确'],
    [new NetworkError(), '网络连接失败，请检查网络后重试'],
    [new Error('请求超时，请重试'), '请求超时，请重试'],
    [new ApiError('内部错误', 10900, 500), '内部错误'],
  ])('verifying: %s -> %s', (error, text) => {
    expect(shareVerifyFailureText(error)).toBe(text);
  });
});
