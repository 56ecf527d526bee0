// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/?tenant_code=t1" }

// Choosing chats through the real bridge shim, with the IM client's native object stood in for
// by a script that answers the shim's messages.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  canSendToChat,
  chooseChatRecipients,
  ChooseChatCancel,
  extractChatRecipients,
  isChooseChatCancel,
  resetJsSdkConfig,
  type JsSdkSigner,
} from '../../src/im';

const SHIM = readFileSync(resolve(import.meta.dirname, '../../../../apps/web/public/jsapi.js'), 'utf8');
const IM_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 tinglan(ABC_1) macos';

type Answer = { code: number | string; message?: string; data?: unknown };
type W = Window & { VexilJSSDK?: unknown; __vexilJSSDK__: { resolve(r: unknown): void }; vexil?: unknown };
const w = () => window as unknown as W;

/** The IM client: answers each posted request with what `answer` says, on a later turn. */
function imClient(answer: (method: string, params: Record<string, unknown>) => Answer) {
  const posted: { method: string; params: Record<string, unknown> }[] = [];
  w().VexilJSSDK = {
    postMessage(text: string) {
      const { requestId, method, params } = JSON.parse(text);
      posted.push({ method, params });
      setTimeout(() => w().__vexilJSSDK__.resolve(JSON.stringify({ requestId, ...answer(method, params) })), 0);
    },
  };
  return posted;
}

const signer = () => {
  let n = 0;
  const sign = vi.fn<JsSdkSigner>(async (url) => {
    n += 1;
    return { appKey: 'k', timestamp: 1700000000 + n, nonceStr: `n${n}`, signature: `s${n}`, url, jsApiList: ['chooseChat'] };
  });
  return sign;
};

const chosen = { users: ['11', '12'], groups: [{ sessionId: '900', type: 2 }] };

beforeAll(() => {
  new Function(SHIM)();
});
beforeEach(() => {
  resetJsSdkConfig();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete w().VexilJSSDK;
});

describe('reading the chooser result', () => {
  it.each([
    ['an absent result', undefined, { users: [], groups: [], skipped: 0 }],
    [
      'users with a repeat and a text, groups with a session object',
      { users: ['101', 101, 'abc'], groups: [{ sessionId: '7' }] },
      { users: ['101'], groups: ['7'], skipped: 2 },
    ],
    [
      'a session list typed by sessionType, with a null and a boolean',
      { sessions: [{ sessionType: '2', groupId: '5' }, { type: 1, uid: '6' }, null, true] },
      { users: ['6'], groups: ['5'], skipped: 1 },
    ],
    ['a nested data object', { data: { chats: [{ id: '8' }] } }, { users: ['8'], groups: [], skipped: 0 }],
    ['an array of ids, a group type beside a user id', [3, ' 4 ', { type: 2, id: '9', userId: '1' }], { users: ['3', '4'], groups: ['9'], skipped: 0 }],
    ['an object with an empty id', { users: [{ userId: '' }] }, { users: [], groups: [], skipped: 1 }],
  ])('%s', (_what, result, pick) => {
    expect(extractChatRecipients(result)).toEqual(pick);
  });

  it('keeps the first 20 of 25 users and counts 5 skipped', () => {
    const ids = Array.from({ length: 25 }, (_, i) => String(i + 1));
    const pick = extractChatRecipients({ users: ids });
    expect(pick.users).toEqual(ids.slice(0, 20));
    expect(pick.skipped).toBe(5);
  });
});

describe('choosing chats', () => {
  it('is offered only in the IM host with a chat chooser', () => {
    expect(canSendToChat()).toBe(true);
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64) Chrome/120');
    expect(canSendToChat()).toBe(false);
  });

  it('configures the bridge with the signed values before the chooser, once for the page', async () => {
    const posted = imClient((method) => (method === 'config' ? { code: 0, data: {} } : { code: 0, data: chosen }));
    const sign = signer();
    expect(await chooseChatRecipients(sign)).toEqual({ users: ['11', '12'], groups: ['900'], skipped: 0 });
    expect(await chooseChatRecipients(sign)).toEqual({ users: ['11', '12'], groups: ['900'], skipped: 0 });
    expect(sign).toHaveBeenCalledTimes(1);
    expect(sign).toHaveBeenCalledWith('http://127.0.0.1:17321/harbex/?tenant_code=t1', 'chooseChat');
    expect(posted.map((p) => p.method)).toEqual(['config', 'chooseChat', 'chooseChat']);
    expect(posted[0].params).toMatchObject({ appKey: 'k', timestamp: 1700000001, timeStamp: 1700000001, nonce: 'n1', nonceStr: 'n1', signature: 's1' });
  });

  it('signs again once when the IM client says the configuration is missing', async () => {
    let refusals = 1;
    const posted = imClient((method) => {
      if (method === 'config') return { code: 0, data: {} };
      if (refusals-- > 0) return { code: -5, message: 'NOT_CONFIGURED' };
      return { code: 0, data: chosen };
    });
    const sign = signer();
    expect((await chooseChatRecipients(sign)).users).toEqual(['11', '12']);
    expect(sign).toHaveBeenCalledTimes(2);
    expect(posted.map((p) => p.method)).toEqual(['config', 'chooseChat', 'config', 'chooseChat']);
  });

  it('gives a second refusal to the caller', async () => {
    imClient((method) => (method === 'config' ? { code: 0, data: {} } : { code: 'NOT_CONFIGURED', message: '' }));
    const sign = signer();
    await expect(chooseChatRecipients(sign)).rejects.toMatchObject({ code: 'NOT_CONFIGURED' });
    expect(sign).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['10 seconds from now', () => Date.now() + 10000, 2],
    ['an hour from now in seconds', () => Math.floor(Date.now() / 1000) + 3600, 1],
    ['1700000000, read as seconds and long past', () => 1700000000, 2],
  ])('a configuration expiring %s is signed %i times for two sends', async (_what, expiry, signs) => {
    imClient((method) => (method === 'config' ? { code: 0, data: { expiresAt: expiry() } } : { code: 0, data: chosen }));
    const sign = signer();
    await chooseChatRecipients(sign);
    await chooseChatRecipients(sign);
    expect(sign).toHaveBeenCalledTimes(signs);
  });

  it('reports a closed chooser as a cancel and other failures with their texts', async () => {
    let answer: Answer = { code: -2, message: 'cancel' };
    imClient((method) => (method === 'config' ? { code: 0, data: {} } : answer));
    const sign = signer();
    const cancel = await chooseChatRecipients(sign).catch((e: unknown) => e);
    expect(cancel).toBeInstanceOf(ChooseChatCancel);
    expect(isChooseChatCancel(cancel)).toBe(true);
    expect(isChooseChatCancel({ code: '-2' })).toBe(true);
    answer = { code: 7, message: '' };
    await expect(chooseChatRecipients(sign)).rejects.toThrow('INTERNAL_ERROR');
  });

  it('refuses an incomplete signature and a configuration the IM client never answers', async () => {
    const posted = imClient(() => ({ code: 0, data: {} }));
    const incomplete = vi.fn<JsSdkSigner>(async (url) => ({ appKey: 'k', timestamp: 0, nonceStr: 'n', signature: 's', url, jsApiList: [] }));
    await expect(chooseChatRecipients(incomplete)).rejects.toThrow('会话选择配置不完整');
    expect(posted).toEqual([]);

    vi.useFakeTimers();
    w().VexilJSSDK = { postMessage: () => undefined };
    const pending = chooseChatRecipients(signer()).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await pending).toMatchObject({ message: '会话选择初始化超时' });
  });
});
