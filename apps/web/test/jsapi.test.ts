// @vitest-environment jsdom

// The IM host shim, loaded as the stand-alone classic script it is in every host.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const SOURCE = readFileSync(resolve(import.meta.dirname, '../public/jsapi.js'), 'utf8');

interface Shim {
  version: string;
  config(params: Record<string, unknown>): void;
  ready(handler: (result?: unknown) => void): void;
  error(handler: (error: unknown) => void): void;
  on(name: string, handler: (detail: unknown) => void): void;
  off(name: string, handler: (detail: unknown) => void): void;
  [method: string]: unknown;
}
type W = Window & { vexil: Shim; __vexilJSSDK__: { resolve(r: unknown): void; emit(e: unknown): void }; VexilJSSDK?: unknown };
const w = () => window as unknown as W;
const call = (method: string, options: Record<string, unknown> = {}) => (w().vexil[method] as (o: unknown) => string)(options);
const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

function load(withNative: boolean) {
  const posted: Record<string, unknown>[] = [];
  if (withNative) w().VexilJSSDK = { postMessage: (text: string) => posted.push(JSON.parse(text)) };
  new Function(SOURCE)();
  return posted;
}

beforeEach(() => {
  delete w().VexilJSSDK;
});
afterEach(() => vi.useRealTimers());

describe('without the native object', () => {
  it('fails every call on the next turn with the bridge error', async () => {
    load(false);
    const onFail = vi.fn();
    call('getAuthCode', { appKey: 'a', onFail });
    expect(onFail).not.toHaveBeenCalled();
    await turn();
    const [error] = onFail.mock.calls[0];
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ message: 'VexilJSSDK is unavailable', code: null, data: {} });
  });

  it('calls ready once, without a result, on a page that never configures', async () => {
    load(false);
    const ready = vi.fn();
    w().vexil.ready(ready);
    expect(ready).not.toHaveBeenCalled();
    await turn();
    await turn();
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith(undefined);
  });
});

describe('with the native object', () => {
  it('posts requests with ids that never repeat, and strips the callbacks', () => {
    vi.useFakeTimers({ now: 1700000000000 });
    const posted = load(true);
    const a = call('chooseDirectory', { title: 'x', onSuccess: vi.fn(), onFail: vi.fn(), onProgress: vi.fn() });
    const b = call('downloadFile', { url: 'https://f' });
    expect([a, b]).toEqual(['1700000000000-1', '1700000000000-2']);
    expect(posted).toEqual([
      { version: '1.0', apiVersion: '0.1', requestId: a, method: 'chooseDirectory', params: { title: 'x' } },
      { version: '1.0', apiVersion: '0.1', requestId: b, method: 'downloadFile', params: { url: 'https://f' } },
    ]);
    expect(w().vexil.version).toBe('0.1');
  });

  it('answers once per request, from an object or its JSON text', () => {
    load(true);
    const first = { onSuccess: vi.fn(), onFail: vi.fn() };
    const second = { onSuccess: vi.fn(), onFail: vi.fn() };
    const id1 = call('getAuthCode', first);
    const id2 = call('chooseChat', second);
    w().__vexilJSSDK__.resolve({ requestId: id1, code: 0, data: { code: 'c' } });
    w().__vexilJSSDK__.resolve({ requestId: id1, code: 0, data: { code: 'again' } });
    w().__vexilJSSDK__.resolve(JSON.stringify({ requestId: id2, code: -2, message: '' }));
    w().__vexilJSSDK__.resolve({ requestId: 'nobody', code: 0 });
    w().__vexilJSSDK__.resolve('{not json');
    expect(first.onSuccess).toHaveBeenCalledTimes(1);
    expect(first.onSuccess).toHaveBeenCalledWith({ code: 'c' });
    expect(second.onFail).toHaveBeenCalledTimes(1);
    expect(second.onFail.mock.calls[0][0]).toMatchObject({ message: 'INTERNAL_ERROR', code: -2, data: {} });
  });

  it('takes only the number 0 as success: a code of "0" as text is a failure', () => {
    load(true);
    const asked = { onSuccess: vi.fn(), onFail: vi.fn() };
    const id = call('getAuthCode', asked);
    w().__vexilJSSDK__.resolve(JSON.stringify({ requestId: id, code: '0', data: { code: 'c' } }));
    expect(asked.onSuccess).not.toHaveBeenCalled();
    expect(asked.onFail.mock.calls[0][0]).toMatchObject({ message: 'INTERNAL_ERROR', code: '0' });
  });

  it('hands download progress to its request and to the page, and keeps the request pending', () => {
    load(true);
    const onProgress = vi.fn(() => {
      throw new Error('a broken progress callback');
    });
    const onSuccess = vi.fn();
    const id = call('downloadFile', { url: 'u', onProgress, onSuccess });
    const heard = vi.fn();
    w().vexil.on('downloadFileProgress', heard);
    const dom = vi.fn();
    window.addEventListener('vexil:downloadFileProgress', dom);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    w().__vexilJSSDK__.emit({ name: 'downloadFileProgress', data: { requestId: id, receivedBytes: 5, totalBytes: 10 } });
    expect(onProgress).toHaveBeenCalledWith({ requestId: id, receivedBytes: 5, totalBytes: 10 });
    expect(heard).toHaveBeenCalledWith({ requestId: id, receivedBytes: 5, totalBytes: 10 }, expect.any(Event));
    expect((dom.mock.calls[0][0] as CustomEvent).detail).toEqual({ requestId: id, receivedBytes: 5, totalBytes: 10 });
    w().vexil.off('downloadFileProgress', heard);
    w().__vexilJSSDK__.emit({ name: 'downloadFileProgress', data: { requestId: id } });
    expect(heard).toHaveBeenCalledTimes(1);
    w().__vexilJSSDK__.resolve({ requestId: id, code: 0 });
    expect(onSuccess).toHaveBeenCalledWith({});
    window.removeEventListener('vexil:downloadFileProgress', dom);
  });

  it('configures with both spellings, delivers ready on later turns, and lets only the newest configuration speak', async () => {
    const posted = load(true);
    const ready = vi.fn();
    const failed = vi.fn();
    w().vexil.error(failed);
    w().vexil.config({ appKey: 'k', timeStamp: 5, nonceStr: 'n' });
    w().vexil.ready(ready);
    w().vexil.config({ appKey: 'k', timestamp: 6, nonce: 'm' });
    const [old, newest] = posted;
    expect(newest.params).toEqual({ appKey: 'k', timestamp: 6, timeStamp: 6, nonce: 'm', nonceStr: 'm' });
    expect(old.params).toMatchObject({ timestamp: 5, timeStamp: 5, nonce: 'n', nonceStr: 'n' });
    w().__vexilJSSDK__.resolve({ requestId: old.requestId, code: 0, data: { stale: true } });
    w().__vexilJSSDK__.resolve({ requestId: newest.requestId, code: 0, data: { expiresAt: 1 } });
    expect(ready).not.toHaveBeenCalled();
    await turn();
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith({ expiresAt: 1 });
    const late = vi.fn();
    w().vexil.ready(late);
    await turn();
    expect(late).toHaveBeenCalledWith({ expiresAt: 1 });

    w().vexil.config({ appKey: 'k' });
    const third = posted[2];
    w().__vexilJSSDK__.resolve({ requestId: third.requestId, code: 'CONFIG_EXPIRED', message: '' });
    await turn();
    expect(failed).toHaveBeenCalledTimes(1);
    expect(failed.mock.calls[0][0]).toMatchObject({ code: 'CONFIG_EXPIRED', message: 'INTERNAL_ERROR' });
  });
});
