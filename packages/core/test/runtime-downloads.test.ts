// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DownloadCancelledError,
  isDownloadCancelled,
  openExternalUrl,
  pageEnv,
  resolveSignedUrl,
  setNativeDownloadTracker,
  triggerDownload,
  type NativeDownloadTracker,
} from '../src/runtime';
import { envelope, fakeFetch, type Handler } from './fakeFetch';

const IM_UA = 'Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120 Safari/537.36 tinglan(ABC_1) windows';
const BROWSER_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';

function setUserAgent(ua: string) {
  Object.defineProperty(window.navigator, 'userAgent', { value: ua, configurable: true });
}

function clicks() {
  const seen: { href: string; download: string; rel: string; attached: boolean }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    seen.push({ href: this.href, download: this.download, rel: this.rel, attached: document.body.contains(this) });
  });
  return seen;
}

function signing(url: unknown): Handler {
  return (seen) => {
    if (seen.query.url === '1') return { body: envelope({ url }) };
    return { status: 404, body: { code: 10404, message: '资源不存在' } };
  };
}

beforeEach(() => setUserAgent(BROWSER_UA));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__HARBEX_SHELL__;
  delete window.vexil;
  setNativeDownloadTracker(null);
});

describe('downloads in the desktop shell', () => {
  beforeEach(() => {
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn() };
  });

  it('asks for the signed address and clicks it moved onto the gateway origin', async () => {
    const fetch = fakeFetch(signing('https://oss.example.com/harbex/api/v1/files/42?sig=abc'));
    vi.stubGlobal('fetch', fetch.impl);
    const seen = clicks();
    await triggerDownload('/harbex/api/v1/download/42', '季度报告.pdf');
    expect(fetch.calls.map((c) => [c.path, c.query])).toEqual([['/harbex/api/v1/download/42', { url: '1' }]]);
    expect(seen).toEqual([
      { href: 'http://127.0.0.1:17321/harbex/api/v1/files/42?sig=abc', download: '季度报告.pdf', rel: 'noopener', attached: true },
    ]);
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('resolves a version address the same way and uses a signed one as it is', async () => {
    const fetch = fakeFetch(signing('/harbex/api/v1/files/7?sig=v'));
    vi.stubGlobal('fetch', fetch.impl);
    const seen = clicks();
    await triggerDownload('http://127.0.0.1:17321/harbex/api/v1/nodes/7/versions/3/download/');
    await triggerDownload('https://oss.example.com/x?sig=1');
    expect(fetch.calls.map((c) => c.path)).toEqual(['/harbex/api/v1/nodes/7/versions/3/download']);
    expect(seen.map((s) => s.href)).toEqual(['http://127.0.0.1:17321/harbex/api/v1/files/7?sig=v', 'http://127.0.0.1:17321/x?sig=1']);
  });

  it.each([
    ['a signed address that is not http(s)', signing('javascript:alert(1)'), '/harbex/api/v1/download/1', '下载地址不是 http(s)，客户端无法下载'],
    ['a reply without an address', signing(undefined), '/harbex/api/v1/download/1', '没有拿到下载地址'],
    ['an older service that redirects', () => ({ text: '%PDF-1.4 binary' }), '/harbex/api/v1/download/1', '服务端还没有返回签名直链，请先更新并部署后端'],
    ['another failure', () => ({ status: 403, body: { code: 10002, message: '无权限' } }), '/harbex/api/v1/download/1', '无权限'],
    ['an address no signed form exists for', signing('x'), '/harbex/api/v1/preview/1', '无法获取不依赖登录态的下载地址'],
  ])('refuses %s', async (_name, handler, url, message) => {
    vi.stubGlobal('fetch', fakeFetch(handler).impl);
    const seen = clicks();
    await expect(triggerDownload(url)).rejects.toThrow(message);
    expect(seen).toHaveLength(0);
  });
});

describe('downloads in a browser', () => {
  it('clicks the plain address without any request', async () => {
    const fetch = fakeFetch();
    vi.stubGlobal('fetch', fetch.impl);
    const seen = clicks();
    await triggerDownload('/harbex/api/v1/download/42');
    expect(fetch.calls).toHaveLength(0);
    expect(seen).toEqual([{ href: 'http://127.0.0.1:17321/harbex/api/v1/download/42', download: '', rel: 'noopener', attached: true }]);
  });

  it.each(['javascript:alert(document.cookie)', 'data:text/html,<script>1</script>', 'file:///etc/passwd'])(
    'refuses %s, also when nobody waits for the promise',
    async (url) => {
      const seen = clicks();
      const pending = triggerDownload(url);
      await expect(pending).rejects.toThrow('下载地址不是 http(s)，客户端无法下载');
      expect(seen).toHaveLength(0);
    },
  );
});

describe('downloads in the IM web view', () => {
  function tracker() {
    const log: string[] = [];
    const t: NativeDownloadTracker = {
      begin: (name) => (log.push(`begin ${name}`), 'dl-1'),
      progress: (id, r, total) => void log.push(`progress ${id} ${r} ${total}`),
      finish: (id) => void log.push(`finish ${id}`),
      fail: (id, e) => void log.push(`fail ${id} ${e}`),
      remove: (id) => void log.push(`remove ${id}`),
    };
    setNativeDownloadTracker(t);
    return log;
  }

  beforeEach(() => {
    setUserAgent(IM_UA);
    vi.stubGlobal('fetch', fakeFetch(signing('https://oss.example.com/f/%E6%8A%A5%E5%91%8A.pdf?sig=1')).impl);
  });

  it('chooses a folder, flattens the name and reports progress to the transfer list', async () => {
    const log = tracker();
    const downloadFile = vi.fn((o: Record<string, unknown>) => {
      (o.onProgress as (p: unknown) => void)({ receivedBytes: 10 });
      (o.onProgress as (p: unknown) => void)({ receivedBytes: 20, totalBytes: 40 });
      (o.onSuccess as (d: unknown) => void)({});
    });
    window.vexil = {
      chooseDirectory: (o) => (o.onSuccess as (d: unknown) => void)({ directoryPath: '  D:\\下载  ' }),
      downloadFile,
    };
    await triggerDownload('/harbex/api/v1/download/5', ' 季度/报告\\终版.pdf ');
    expect(downloadFile.mock.calls[0][0]).toMatchObject({
      url: 'https://oss.example.com/f/%E6%8A%A5%E5%91%8A.pdf?sig=1',
      directoryPath: 'D:\\下载',
      fileName: '季度_报告_终版.pdf',
      headers: {},
    });
    expect(log).toEqual(['begin 季度_报告_终版.pdf', 'progress dl-1 10 -1', 'progress dl-1 20 40', 'finish dl-1']);
  });

  it('names the file after the address when none is given, and keeps it a plain name', async () => {
    const downloadFile = vi.fn((o: Record<string, unknown>) => (o.onSuccess as (d: unknown) => void)({}));
    window.vexil = { chooseDirectory: vi.fn(), downloadFile };
    await triggerDownload('/harbex/api/v1/download/5', undefined, '/sdcard/Download');
    expect(downloadFile.mock.calls[0][0]).toMatchObject({ fileName: '报告.pdf', directoryPath: '/sdcard/Download' });
    vi.stubGlobal('fetch', fakeFetch(signing('https://oss.example.com/f/..%2F..%2Fetc?sig=1')).impl);
    await triggerDownload('/harbex/api/v1/download/6', '..', '/sdcard/Download');
    expect(downloadFile.mock.calls[1][0]).toMatchObject({ fileName: '.._.._etc' });
  });

  it.each([
    ['a cancelled folder choice', { code: -2, message: 'user cancel' }, undefined, true, []],
    ['a failed folder choice', { code: 7, message: 'INTERNAL_ERROR' }, undefined, '选择目录失败（7）', []],
    ['a cancelled download', undefined, { code: 'ABORTED', message: '' }, true, ['begin 报告.pdf', 'remove dl-1']],
    ['a failed download', undefined, { code: 3, message: '' }, '下载失败（3）', ['begin 报告.pdf', 'fail dl-1 下载失败（3）']],
    ['a download with its own text', undefined, { code: 3, message: '磁盘已满' }, '磁盘已满', ['begin 报告.pdf', 'fail dl-1 磁盘已满']],
  ])('%s', async (_name, chooseFail, downloadFail, outcome, expectedLog) => {
    const log = tracker();
    window.vexil = {
      chooseDirectory: (o) =>
        chooseFail ? (o.onFail as (e: unknown) => void)(chooseFail) : (o.onSuccess as (d: unknown) => void)({ directoryPath: '/d' }),
      downloadFile: (o) => (o.onFail as (e: unknown) => void)(downloadFail),
    };
    const error = await triggerDownload('/harbex/api/v1/download/5').catch((e: unknown) => e);
    if (outcome === true) {
      expect(error).toBeInstanceOf(DownloadCancelledError);
      expect(isDownloadCancelled(error)).toBe(true);
      expect((error as Error).message).toBe('已取消');
    } else {
      expect((error as Error).message).toBe(outcome);
    }
    expect(log).toEqual(expectedLog);
  });
});

describe('resolveSignedUrl', () => {
  it('keeps an address that carries sig', async () => {
    const fetch = fakeFetch();
    vi.stubGlobal('fetch', fetch.impl);
    expect(await resolveSignedUrl('https://s.example.com/a?x=1&sig=z')).toBe('https://s.example.com/a?x=1&sig=z');
    expect(fetch.calls).toHaveLength(0);
  });
});

describe('openExternalUrl', () => {
  it('opens a new window without opener and referrer outside the IM web view', async () => {
    const open = vi.spyOn(pageEnv, 'open').mockReturnValue(null);
    await openExternalUrl('https://docs.example.com/a');
    expect(open).toHaveBeenCalledWith('https://docs.example.com/a', '_blank', 'noopener,noreferrer');
    // A browser that ignores the features still hands over no opener.
    const win = { opener: window } as unknown as Window;
    open.mockReturnValue(win);
    await openExternalUrl('https://docs.example.com/b');
    expect(win.opener).toBeNull();
    await expect(openExternalUrl('javascript:alert(1)')).rejects.toThrow('只能打开 http(s) 地址');
  });

  it('goes through the container’s browser inside the IM web view', async () => {
    setUserAgent(IM_UA);
    const open = vi.spyOn(pageEnv, 'open');
    await expect(openExternalUrl('https://docs.example.com/a')).rejects.toThrow('当前客户端不能打开外部浏览器');
    const openInBrowser = vi.fn((o: Record<string, unknown>) => (o.onSuccess as (d: unknown) => void)({}));
    window.vexil = { openInBrowser };
    await openExternalUrl('https://docs.example.com/a');
    expect(openInBrowser.mock.calls[0][0]).toMatchObject({ url: 'https://docs.example.com/a' });
    window.vexil = { openInBrowser: (o) => (o.onFail as (e: unknown) => void)({ code: 9, message: 'INTERNAL_ERROR' }) };
    await expect(openExternalUrl('https://docs.example.com/a')).rejects.toThrow('无法打开外部浏览器（9）');
    expect(open).not.toHaveBeenCalled();
  });
});
