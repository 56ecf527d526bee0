// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearLocationHash, lockZivedovirEntry, parseAppHash, restoreReturnHash, RETURN_HASH_KEY, saveReturnHash } from '../src/hash';

afterEach(() => {
  sessionStorage.clear();
  history.replaceState(null, '', '/harbex/');
  vi.restoreAllMocks();
});

describe('parseAppHash', () => {
  it.each([
    ['#/notifications', { kind: 'notifications' }],
    ['#/notify', { kind: 'notifications' }],
    ['#/node/123', { kind: 'node', id: '123' }],
    ['#/comment/5/7', { kind: 'comment', nodeId: '5', commentId: '7' }],
    [`#/node/${'9'.repeat(20)}`, { kind: 'node', id: '9'.repeat(20) }],
    [`#/node/${'9'.repeat(21)}`, null],
    ['#/node/abc', null],
    ['#/notifications/', null],
    ['#/node/1/', null],
    ['#/s/abc', null],
    ['', null],
  ])('%s', (hash, parsed) => {
    expect(parseAppHash(hash)).toEqual(parsed);
  });
});

describe('return hash', () => {
  it('keeps a hash the page opened with and restores the saved one on a later load', async () => {
    sessionStorage.setItem(RETURN_HASH_KEY, '#/node/9');
    history.replaceState(null, '', '/harbex/#/s/abc');
    restoreReturnHash();
    expect(location.hash).toBe('#/s/abc');
    expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBe('#/node/9');
    history.replaceState(null, '', '/harbex/');
    const routed = nextHashChange();
    restoreReturnHash();
    expect(location.hash).toBe('#/node/9');
    expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBeNull();
    // The router hears the restored hash.
    expect(new URL((await routed).newURL).hash).toBe('#/node/9');
  });

  it('never restores a value without the leading "#"', () => {
    sessionStorage.setItem(RETURN_HASH_KEY, '/node/9');
    restoreReturnHash();
    expect(location.hash).toBe('');
    expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBe('/node/9');
  });

  it('saves only a present hash, and storage failures never throw', () => {
    saveReturnHash();
    expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBeNull();
    history.replaceState(null, '', '/harbex/#/notify');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('private', 'SecurityError');
    });
    expect(() => saveReturnHash()).not.toThrow();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('private', 'SecurityError');
    });
    history.replaceState(null, '', '/harbex/');
    expect(() => restoreReturnHash()).not.toThrow();
  });

  it('clears the hash without a hashchange, keeping the query', async () => {
    const onHash = vi.fn();
    window.addEventListener('hashchange', onHash);
    history.replaceState(null, '', '/harbex/?tenant_code=x#/node/1');
    clearLocationHash();
    expect(location.href).toBe('http://127.0.0.1:17321/harbex/?tenant_code=x');
    history.replaceState(null, '', '/harbex/#/comment/1/2');
    lockZivedovirEntry();
    expect(location.hash).toBe('');
    expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBe('#/comment/1/2');
    // hashchange is fired as a later task: a change made afterwards comes after any it caused.
    await hashChangedTo('#/fence');
    window.removeEventListener('hashchange', onHash);
    expect(onHash.mock.calls.map(([e]) => new URL((e as HashChangeEvent).newURL).hash)).toEqual(['#/fence']);
  });
});

function nextHashChange(): Promise<HashChangeEvent> {
  return new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }));
}

/** Sets the hash and waits for its hashchange event. */
async function hashChangedTo(hash: string): Promise<void> {
  const changed = nextHashChange();
  location.hash = hash;
  await changed;
}
