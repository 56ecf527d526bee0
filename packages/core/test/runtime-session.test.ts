// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// Session end and the IM login, with a fresh runtime module per test (its state lives as long
// as the page).

import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { SHELL_SESSION_END } from '../src/shell';
import { envelope, fakeFetch, type Handler } from './fakeFetch';

type Runtime = typeof import('../src/runtime');

const IM_UA = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36 tinglan(ABC_1) android';
const BROWSER_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';

function setUserAgent(ua: string) {
  Object.defineProperty(window.navigator, 'userAgent', { value: ua, configurable: true });
}

let rt: Runtime;
let assignTop: Mock<(url: string) => void>;
let reload: Mock<() => void>;

async function freshRuntime(handler: Handler) {
  vi.resetModules();
  const fetch = fakeFetch(handler);
  vi.stubGlobal('fetch', fetch.impl);
  rt = await import('../src/runtime');
  assignTop = vi.fn<(url: string) => void>();
  reload = vi.fn<() => void>();
  vi.spyOn(rt.pageEnv, 'assignTop').mockImplementation(assignTop);
  vi.spyOn(rt.pageEnv, 'reload').mockImplementation(reload);
  return fetch;
}

const unauthorized: Handler = () => ({ status: 401, body: { code: 10001, message: '未认证或令牌已过期' } });

/** The service: every data call 401s, the refresh fails, and /auth/login answers `authorize`. */
function service(authorize = 'https://im.example.com/oauth?client_id=app1&redirect_uri=https%3A%2F%2Fsvc%2Fcb&scope=user%3Aprofile%3Aread'): Handler {
  return (seen) => {
    if (seen.path === '/harbex/api/v1/auth/login') return { body: envelope({ authorize_url: authorize }) };
    if (seen.path === '/harbex/api/v1/auth/jssdk') return { body: envelope({}) };
    if (seen.path === '/harbex/api/v1/auth/logout') return { body: envelope(null) };
    return unauthorized(seen);
  };
}

beforeEach(() => {
  sessionStorage.clear();
  history.replaceState(null, '', '/harbex/');
  setUserAgent(BROWSER_UA);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__HARBEX_SHELL__;
  delete window.vexil;
});

describe('a dead session in the desktop shell', () => {
  it.each([
    ['succeeds', async () => ({ ok: true })],
    ['fails', async () => Promise.reject(new Error('桌面壳未就绪'))],
  ])('logs out through the shell and ends the page session when logout %s', async (_name, logout) => {
    await freshRuntime(unauthorized);
    const shellLogout = vi.fn(logout);
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: shellLogout };
    const ended = new Promise<void>((resolve) => window.addEventListener(SHELL_SESSION_END, () => resolve(), { once: true }));
    const heard = vi.fn();
    rt.subscribeSessionDead(heard);
    await expect(rt.nodeApi.get('1')).rejects.toMatchObject({ httpStatus: 401 });
    await ended;
    expect(shellLogout).toHaveBeenCalledTimes(1);
    expect(heard).not.toHaveBeenCalled();
    expect(assignTop).not.toHaveBeenCalled();
  });

  it('never sends the shell window to a sign-in page, even when a login is asked for', async () => {
    const fetch = await freshRuntime(service());
    const shellLogout = vi.fn(async () => ({ ok: true }));
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: shellLogout };
    setUserAgent(IM_UA);
    const ended = vi.fn();
    window.addEventListener(SHELL_SESSION_END, ended);
    await rt.startLogin();
    await rt.reauthorize();
    expect(shellLogout).toHaveBeenCalledTimes(2);
    expect(ended).toHaveBeenCalledTimes(2);
    expect(assignTop).not.toHaveBeenCalled();
    expect(fetch.calls).toHaveLength(0);
    window.removeEventListener(SHELL_SESSION_END, ended);
  });
});

describe('a dead session in a browser or the IM web view', () => {
  it('tells the listeners, survives a throwing one, and never navigates to itself', async () => {
    await freshRuntime(unauthorized);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const heard = vi.fn();
    rt.subscribeSessionDead(() => {
      throw new Error('boom');
    });
    const stop = rt.subscribeSessionDead(heard);
    await expect(rt.nodeApi.get('1')).rejects.toMatchObject({ httpStatus: 401 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[session] 会话失效', 10001, '未认证或令牌已过期');
    expect(error).toHaveBeenCalledWith('[session] listener', expect.any(Error));
    expect(assignTop).not.toHaveBeenCalled();
    stop();
    await rt.nodeApi.get('1').catch(() => undefined);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('starts one automatic IM login per tab, and none after an auth_error', async () => {
    await freshRuntime(service());
    setUserAgent(IM_UA);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // No bridge answers: the authorisation page follows.
    window.vexil = { getAuthCode: (o) => (o.onFail as (e: unknown) => void)({ code: null, message: 'VexilJSSDK is unavailable' }) };
    await rt.nodeApi.get('1').catch(() => undefined);
    await vi.waitFor(() => expect(assignTop).toHaveBeenCalledTimes(1));
    expect(assignTop.mock.calls[0][0]).toMatch(/^https:\/\/im\.example\.com\/oauth\?/);
    expect(sessionStorage.getItem(rt.LOGIN_ATTEMPT_KEY)).toBe('1');

    await rt.nodeApi.get('1').catch(() => undefined);
    await new Promise((r) => setTimeout(r, 0));
    expect(assignTop).toHaveBeenCalledTimes(1);

    sessionStorage.clear();
    history.replaceState(null, '', '/harbex/?auth_error=denied');
    expect(rt.tryAutoLogin()).toBe(false);
    history.replaceState(null, '', '/harbex/');
    expect(rt.tryAutoLogin()).toBe(true);
    expect(rt.tryAutoLogin()).toBe(false);
  });

  it('does not start automatic logins outside the IM web view or without storage', async () => {
    await freshRuntime(unauthorized);
    expect(rt.tryAutoLogin()).toBe(false);
    setUserAgent(IM_UA);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    expect(rt.tryAutoLogin()).toBe(false);
  });
});

describe('startLogin', () => {
  it('refuses an authorisation address that is not https', async () => {
    await freshRuntime(service('http://im.example.com/oauth?client_id=a'));
    setUserAgent(IM_UA);
    await expect(rt.startLogin()).rejects.toThrow('授权地址无效');
    expect(assignTop).not.toHaveBeenCalled();
  });

  it('asks for the address as JSON with the tenant, keeps the deep link, and exchanges the IM code', async () => {
    const fetch = await freshRuntime(service());
    setUserAgent(IM_UA);
    history.replaceState(null, '', '/harbex/#/node/9');
    const getAuthCode = vi.fn((o: Record<string, unknown>) => (o.onSuccess as (d: unknown) => void)({ authorizationCode: 'one-time' }));
    window.vexil = { getAuthCode };
    const first = rt.startLogin();
    expect(rt.startLogin()).toBe(first);
    expect(rt.isLoginInFlight()).toBe(true);
    await first;
    expect(rt.isLoginInFlight()).toBe(false);

    const [start, exchange] = fetch.calls;
    expect(start.path).toBe('/harbex/api/v1/auth/login');
    expect(start.query).toEqual({ redirect: 'http://127.0.0.1:17321/harbex/', format: 'json', tenant_code: 'ABC_1' });
    expect(start.headers.get('x-tenant-code')).toBe('ABC_1');
    expect(getAuthCode.mock.calls[0][0]).toMatchObject({ appKey: 'app1', redirectUri: 'https://svc/cb', scopes: ['user:profile:read'] });
    expect(exchange.path).toBe('/harbex/api/v1/auth/jssdk');
    expect(exchange.body).toEqual({ auth_code: 'one-time', tenant_code: 'ABC_1' });
    expect(location.hash).toBe('#/node/9');
    expect(reload).toHaveBeenCalledTimes(1);
    expect(assignTop).not.toHaveBeenCalled();
  });

  it('goes to the authorisation page when the container gives no code within 8 s', async () => {
    await freshRuntime(service());
    setUserAgent(IM_UA);
    vi.useFakeTimers();
    window.vexil = { getAuthCode: vi.fn() };
    const done = rt.startLogin();
    await vi.advanceTimersByTimeAsync(7999);
    expect(assignTop).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(assignTop).toHaveBeenCalledTimes(1);
  });

  it('waits up to 2.5 s for a late bridge', async () => {
    await freshRuntime(service());
    setUserAgent(IM_UA);
    vi.useFakeTimers();
    const done = rt.startLogin();
    await vi.advanceTimersByTimeAsync(1000);
    window.vexil = { getAuthCode: (o) => (o.onSuccess as (d: unknown) => void)({ code: 'late' }) };
    await vi.advanceTimersByTimeAsync(200);
    await done;
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('reauthorize', () => {
  it('logs out, spends no ticket, falls back to the authorisation page when the exchange fails', async () => {
    const base = service();
    const fetch = await freshRuntime((seen) =>
      seen.path.endsWith('/auth/jssdk') ? { status: 400, body: { code: 10401, message: '参数错误' } } : base(seen),
    );
    setUserAgent(IM_UA);
    sessionStorage.setItem(rt.LOGIN_ATTEMPT_KEY, '1');
    window.vexil = { getAuthCode: (o) => (o.onSuccess as (d: unknown) => void)({ code: 'c' }) };
    await rt.reauthorize();
    expect(fetch.calls.map((c) => c.path.replace('/harbex/api/v1', ''))).toEqual(['/auth/logout', '/auth/login', '/auth/jssdk']);
    expect(sessionStorage.getItem(rt.LOGIN_ATTEMPT_KEY)).toBeNull();
    expect(assignTop).toHaveBeenCalledTimes(1);
    // While the switch runs (success leaves the page), a dead session starts nothing.
    const heard = vi.fn();
    rt.subscribeSessionDead(heard);
    await rt.nodeApi.get('1').catch(() => undefined);
    expect(heard).not.toHaveBeenCalled();
  });
});
