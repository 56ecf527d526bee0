// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  desktopShell,
  explorerUploadTarget,
  formatRelease,
  navRequestNodeId,
  picksFromShell,
  shellBackedFile,
  ShellSlice,
  type ShellEntry,
} from '../src/shell';
import { cleanProductName, FALLBACK_PRODUCT_NAME, productName, setProductName, subscribeProductName } from '../src/productName';
import { cleanUploadPath } from '../src/uploadPath';
import { NetworkError } from '../src/http';
import { isRetryableUploadError } from '../src/upload/task';

/** The gateway's /harbex/shell/file over a 10-byte file, answering ranges like the real one. */
function gatewayFile(content = '0123456789') {
  const calls: { url: string; range: string | null }[] = [];
  const fetchImpl = vi.fn(async (input: string | URL, init?: RequestInit) => {
    const range = new Headers(init?.headers).get('range');
    calls.push({ url: String(input), range });
    const m = /^bytes=(\d+)-(\d+)$/.exec(range ?? '');
    if (!m) return new Response('范围无效', { status: 416 });
    return new Response(content.slice(Number(m[1]), Number(m[2]) + 1), { status: 206 });
  });
  vi.stubGlobal('fetch', fetchImpl);
  return calls;
}

const text = async (blob: Blob) => new TextDecoder().decode(await blob.arrayBuffer());

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__HARBEX_SHELL__;
});

describe('desktopShell', () => {
  const fn = async () => 0;
  it.each<[string, unknown, boolean]>([
    ['no bridge', undefined, false],
    ['login and logout', { login: fn, logout: fn }, true],
    ['logout is not a function', { login: fn, logout: 'x' }, false],
    ['only logout', { logout: fn }, false],
  ])('%s', (_name, bridge, present) => {
    window.__HARBEX_SHELL__ = bridge;
    expect(desktopShell() !== null).toBe(present);
  });
});

describe('ShellSlice', () => {
  it('slices without a request and reads each range with one ranged GET', async () => {
    const calls = gatewayFile();
    const file = new ShellSlice('tok/+1', 0, 10);
    const tail = file.slice(-4);
    const backwards = file.slice(8, 3);
    const inner = file.slice(2, 9).slice(1, -1);
    expect([tail.size, backwards.size, inner.size]).toEqual([4, 0, 5]);
    expect(calls).toHaveLength(0);
    expect(await text(tail)).toBe('6789');
    expect(await text(inner)).toBe('34567');
    expect(await backwards.arrayBuffer()).toEqual(new ArrayBuffer(0));
    expect(calls).toEqual([
      { url: 'http://127.0.0.1:17321/harbex/shell/file?token=tok%2F%2B1', range: 'bytes=6-9' },
      { url: 'http://127.0.0.1:17321/harbex/shell/file?token=tok%2F%2B1', range: 'bytes=3-7' },
    ]);
  });

  it.each([
    [undefined, undefined, '0123456789'],
    [-100, 3, '012'],
    [7, 100, '789'],
    [Number.NaN, 2, '01'],
  ])('slice(%s, %s) reads %s', async (start, end, expected) => {
    gatewayFile();
    expect(await text(new ShellSlice('t', 0, 10).slice(start, end))).toBe(expected);
  });

  it.each<[string, Uint8Array[]]>([
    ['in pieces', ['01', '2', '345'].map((s) => new TextEncoder().encode(s))],
    // A single piece is taken as it is, but only its own bytes when it views a larger buffer.
    ['as one piece inside a larger buffer', [new TextEncoder().encode('x012345y').subarray(1, 7)]],
    ['after an empty piece', [new Uint8Array(0), new TextEncoder().encode('012345')]],
  ])('puts a body that arrives %s together', async (_name, pieces) => {
    vi.stubGlobal('fetch', async () => {
      const body = new ReadableStream<Uint8Array>({
        start(controller) {
          for (const piece of pieces) controller.enqueue(piece);
          controller.close();
        },
      });
      return new Response(body, { status: 206 });
    });
    expect(await text(new ShellSlice('t', 0, 6))).toBe('012345');
  });

  it('fails with the fixed text on a refused or short read', async () => {
    vi.stubGlobal('fetch', async () => new Response('文件不存在', { status: 404 }));
    await expect(new ShellSlice('t', 0, 4).arrayBuffer()).rejects.toThrow('读取本地文件失败');
    // The file shrank on disk after it was picked.
    vi.stubGlobal('fetch', async () => new Response('01', { status: 206 }));
    await expect(new ShellSlice('t', 0, 4).arrayBuffer()).rejects.toThrow('读取本地文件失败');
    // More bytes than asked for is no better.
    vi.stubGlobal('fetch', async () => new Response('012345', { status: 206 }));
    await expect(new ShellSlice('t', 0, 4).arrayBuffer()).rejects.toThrow('读取本地文件失败');
  });

  it('fails a read that never reached the gateway as a network failure an upload may retry', async () => {
    vi.stubGlobal('fetch', async () => Promise.reject(new TypeError('offline')));
    const failure = await new ShellSlice('t', 0, 4).arrayBuffer().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NetworkError);
    expect(isRetryableUploadError(failure)).toBe(true);
  });

  it('stands in for a browser file, and an empty one reads without a request', async () => {
    const calls = gatewayFile();
    const file = shellBackedFile({ token: 't', name: '报告.pdf', size: 10, modified: 1700000000000 });
    expect(file).toBeInstanceOf(File);
    expect([file.name, file.size, file.lastModified]).toEqual(['报告.pdf', 10, 1700000000000]);
    expect(await text(file.slice(0, 3))).toBe('012');
    expect(await file.text()).toBe('0123456789');
    const empty = shellBackedFile({ token: 't', name: 'e', size: 0, modified: 0 });
    expect((await empty.arrayBuffer()).byteLength).toBe(0);
    expect(calls).toHaveLength(2);
  });
});

describe('picksFromShell', () => {
  const entry = (path: string, extra: Partial<ShellEntry> = {}): ShellEntry => ({
    token: 'a'.repeat(32),
    name: path.split('/').pop() ?? '',
    size: 3,
    modified: 0,
    path,
    directory: false,
    ...extra,
  });

  it('keeps files as shell-backed files, folders as picks without one, and drops bad paths', () => {
    const picks = picksFromShell([
      entry('相册/2024/a.jpg'),
      entry('空文件夹', { directory: true, token: '' }),
      entry('无令牌.txt', { token: '' }),
      entry('../逃出.txt'),
      entry('./'),
      entry('x\\y\\z.txt', { name: 'z.txt' }),
    ]);
    expect(picks.map((p) => [p.path, p.file ? p.file.name : null])).toEqual([
      ['相册/2024/a.jpg', 'a.jpg'],
      ['空文件夹', null],
      ['无令牌.txt', null],
      ['x/y/z.txt', 'z.txt'],
    ]);
  });

  it.each([
    ['./a//b', 'a/b'],
    ['a\\b', 'a/b'],
    ['../x', null],
    ['a/../b', null],
    ['a\u0000b', null],
    ['/./', null],
  ])('cleanUploadPath(%j) = %j', (raw, clean) => {
    expect(cleanUploadPath(raw)).toBe(clean);
  });
});

describe('records from the shell', () => {
  it('prefers the snake-case target and falls back to the camel-case one', () => {
    expect(explorerUploadTarget({ parentId: '9', parentName: '文档', entries: [] })).toEqual({ parentId: '9', parentName: '文档' });
    expect(explorerUploadTarget({ parent_id: '1', parent_name: '甲', parentId: '9', parentName: '乙', entries: [] })).toEqual({
      parentId: '1',
      parentName: '甲',
    });
    expect(explorerUploadTarget({ parent_id: '', parentId: '9', entries: [] }).parentId).toBe('9');
    expect(navRequestNodeId({ cmd: 'open', nodeId: '5' })).toBe('5');
    expect(navRequestNodeId({ cmd: 'open', node_id: '6', nodeId: '5' })).toBe('6');
  });

  it.each([
    ['  1.2.0  ', 0, '1.2.0'],
    ['1.2.0', 7, '1.2.0（7）'],
    ['1.2.0', undefined, '1.2.0'],
    ['  ', 7, ''],
  ])('formatRelease(%j, %s) = %s', (version, build, text) => {
    expect(formatRelease(version, build)).toBe(text);
  });
});

describe('product name', () => {
  beforeEach(() => setProductName(`重置-${Math.random().toString(36).slice(2, 8)}`));

  it.each([
    ['  星河云  ', '星河云'],
    ['一二三四五六七八九十一二三四五六', '一二三四五六七八九十一二三四五六'],
    ['一二三四五六七八九十一二三四五六七', FALLBACK_PRODUCT_NAME],
    ['云盘.', FALLBACK_PRODUCT_NAME],
    ['aux.docs', FALLBACK_PRODUCT_NAME],
    ['COM1', FALLBACK_PRODUCT_NAME],
    ['COM0', 'COM0'],
    ['a:b', FALLBACK_PRODUCT_NAME],
    ['tab\there', FALLBACK_PRODUCT_NAME],
    ['..', FALLBACK_PRODUCT_NAME],
    ['', FALLBACK_PRODUCT_NAME],
  ])('cleanProductName(%j) = %s', (raw, clean) => {
    expect(cleanProductName(raw)).toBe(clean);
  });

  it('retitles, tells the shell once per change and notifies subscribers', async () => {
    const setName = vi.fn(async () => {
      throw new Error('无法保存产品名');
    });
    window.__HARBEX_SHELL__ = { login: async () => 0, logout: async () => 0, setProductName: setName };
    const heard = vi.fn();
    const stop = subscribeProductName(heard);
    setProductName(' 星河云 ');
    setProductName('星河云');
    expect(productName()).toBe('星河云');
    expect(document.title).toBe('星河云');
    expect(setName).toHaveBeenCalledTimes(1);
    expect(setName).toHaveBeenCalledWith('星河云');
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
    setProductName('aux');
    expect(productName()).toBe(FALLBACK_PRODUCT_NAME);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
