// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chooseScreen, recheckDelayMs, retryCopy, type GateInput } from '../src/app/session/gate';
import { SIGNED_OUT, signInAfterLongWait } from './support/gate';
import { fail, fakeService, ok } from './support/service';

vi.mock('../src/pc/AppShell', () => ({
  AppShell: ({ me }: { me: { name: string } }) => <div data-testid="frame">{me.name}</div>,
}));

const { App, BOOT_RETRY_MS } = await import('../src/pc/App');

const base: GateInput = {
  state: 'checking',
  hasUser: false,
  mustChangePassword: false,
  shareToken: null,
  imHost: false,
  authError: null,
  loginFailed: false,
  slow: false,
};

describe('chooseScreen', () => {
  it.each<[string, Partial<GateInput>, string]>([
    ['share link while checking', { shareToken: 't' }, 'skeleton'],
    ['share link signed out', { shareToken: 't', state: 'failed' }, 'share'],
    ['share link signed in', { shareToken: 't', state: 'ok', hasUser: true }, 'frame'],
    ['initial password', { state: 'ok', hasUser: true, mustChangePassword: true }, 'password-gate'],
    ['signed in', { state: 'ok', hasUser: true }, 'frame'],
    ['browser, check failed', { state: 'failed' }, 'login'],
    ['browser, still checking', {}, 'skeleton'],
    ['IM host, check failed', { state: 'failed', imHost: true }, 'skeleton'],
    ['service unreachable', { state: 'unreachable' }, 'unreachable'],
    ['service unreachable, even when slow', { state: 'unreachable', slow: true }, 'unreachable'],
    ['IM host, service unreachable', { state: 'unreachable', imHost: true }, 'unreachable'],
    ['share link, service unreachable', { shareToken: 't', state: 'unreachable' }, 'share'],
  ])('%s', (_, patch, kind) => {
    expect(chooseScreen({ ...base, ...patch }).kind).toBe(kind);
  });

  it.each<[string, Partial<GateInput>, boolean]>([
    ['checking, not yet slow', {}, false],
    ['checking for too long', { slow: true }, true],
    ['IM host failed without a reason', { state: 'failed', imHost: true }, false],
    ['IM host failed with an auth error', { state: 'failed', imHost: true, authError: '10001' }, true],
    ['IM host failed to start a login', { state: 'failed', imHost: true, loginFailed: true }, true],
    ['share link while checking, even when slow', { shareToken: 't', slow: true }, false],
  ])('the retry overlay: %s', (_, patch, retry) => {
    const screen = chooseScreen({ ...base, ...patch });
    expect(screen.kind === 'skeleton' && screen.retry).toBe(retry);
  });

  it('checks an unreachable service again after a doubling wait that stops growing at 30 s', () => {
    expect([1, 2, 3, 4, 5, 6, 20].map(recheckDelayMs)).toEqual([2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  });

  it('words the overlay by host and reason', () => {
    expect(retryCopy(false, '会话不存在或已过期')).toMatchObject({ title: '请在 IM 工作台打开', reauthorize: false });
    expect(retryCopy(true, '会话不存在或已过期')).toMatchObject({
      title: '授权没有完成',
      body: '会话不存在或已过期。可以重新发起授权。如果一直失败，请联系管理员确认云盘应用是否可用。',
      reauthorize: true,
    });
    expect(retryCopy(true, null).title).toBe('授权等待超时');
  });
});

const me = { id: '1', name: '演示用户', tenant_id: '1', role: 2, features: {}, quota: { used: 0, limit: 1, status: 0 } };
const signedOut = SIGNED_OUT;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__HARBEX_SHELL__;
});

describe('App', () => {
  it('never shows the login screen while the first check is out, and then shows the frame', async () => {
    let answer!: (a: ReturnType<typeof ok>) => void;
    const service = fakeService({ 'GET /auth/me': () => new Promise((r) => (answer = r)) });
    render(<App />);
    expect(screen.getByLabelText('正在加载')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: '登录' })).toBeNull();
    await waitFor(() => expect(answer).toBeTypeOf('function'));
    expect(screen.queryByRole('heading', { name: '登录' })).toBeNull();
    await act(async () => answer(ok(me)));
    expect(await screen.findByTestId('frame')).toBeTruthy();
    expect(service.paths()).toEqual(['GET /auth/me']);
  });

  it('signed out in a browser: the login screen at once, and no data request at all', async () => {
    const service = fakeService(signedOut);
    render(<App />);
    expect(await screen.findByRole('heading', { name: '登录' })).toBeTruthy();
    await waitFor(() => expect(service.paths()).toContain('GET /auth/options'));
    expect(service.paths().every((p) => /^(GET|POST) \/auth\/(me|refresh|options)$/.test(p))).toBe(true);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a first check slower than 20 s outside the IM host offers only a reload, and a late answer still wins', async () => {
    vi.useFakeTimers();
    let answer!: (a: ReturnType<typeof ok>) => void;
    fakeService({ 'GET /auth/me': () => new Promise((r) => (answer = r)) });
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(BOOT_RETRY_MS);
    });
    const dialog = screen.getByRole('dialog', { name: '请在 IM 工作台打开' });
    expect(dialog.querySelectorAll('button')).toHaveLength(1);
    expect(screen.getByRole('button', { name: '刷新页面' })).toBeTruthy();
    await act(async () => {
      answer(ok(me));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByTestId('frame')).toBeTruthy();
  });

  it('a sign-in after more than 20 s on the login card checks the session without flashing the slow notice', async () => {
    await signInAfterLongWait(<App />, me);
  });

  it('in the desktop shell the session end unmounts the frame and shows the login screen', async () => {
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(async () => null) };
    fakeService({ ...signedOut, 'GET /auth/me': ok(me) });
    render(<App />);
    expect(await screen.findByTestId('frame')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent('harbex-shell-session-end'));
    });
    expect(await screen.findByRole('heading', { name: '登录' })).toBeTruthy();
    expect(screen.queryByTestId('frame')).toBeNull();
  });

  it.each<[string, () => never | ReturnType<typeof ok>]>([
    ['no connection', () => {
      throw new TypeError('Failed to fetch');
    }],
    ['a 503 of the service', () => fail(503, 10900, '服务暂不可用')],
  ])('in the desktop shell a first check without an answer (%s) says so and checks again, without the login card', async (_, outage) => {
    vi.useFakeTimers();
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(async () => null) };
    let down = true;
    const service = fakeService({ ...signedOut, 'GET /auth/me': () => (down ? outage() : ok(me)) });
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('dialog', { name: '无法连接云盘服务' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: '登录' })).toBeNull();
    // The back-off: 2 s, then 4 s.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(service.paths().filter((p) => p === 'GET /auth/me')).toHaveLength(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3900);
    });
    expect(service.paths().filter((p) => p === 'GET /auth/me')).toHaveLength(2);
    expect(screen.getByRole('dialog', { name: '无法连接云盘服务' })).toBeTruthy();
    // The connection returns: checked at once, and the session still holds.
    down = false;
    await act(async () => {
      window.dispatchEvent(new Event('online'));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByTestId('frame')).toBeTruthy();
    expect(service.paths().filter((p) => p === 'GET /auth/me')).toHaveLength(3);
    expect(service.paths().some((p) => p.startsWith('GET /auth/options'))).toBe(false);
  });

  it('a check the service refuses still shows the login card', async () => {
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(async () => null) };
    fakeService({ ...signedOut, 'GET /auth/me': fail(403, 10002, '没有权限') });
    render(<App />);
    expect(await screen.findByRole('heading', { name: '登录' })).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: '无法连接云盘服务' })).toBeNull();
  });

  it('with an initial password the frame is not mounted and nothing but the check is asked', async () => {
    const service = fakeService({ 'GET /auth/me': ok({ ...me, must_change_pwd: true }) });
    render(<App />);
    expect(await screen.findByRole('heading', { name: '请先修改密码' })).toBeTruthy();
    expect(screen.queryByTestId('frame')).toBeNull();
    expect(service.paths()).toEqual(['GET /auth/me']);
  });

  it('signed out with a share link in the address: the share page, not a skeleton, with the link\'s own lock stage', async () => {
    const token = 'abcdefghijklmnopqrstuvwxyz';
    location.hash = `#/s/${token}`;
    const service = fakeService({
      ...signedOut,
      [`GET /s/${token}`]: ok({ share: { need_password: true, perm: 5, creator_name: '李雷' }, node: { id: '5', name: '合同.pdf', node_type: 2, size: 10 }, children: [] }),
    });
    render(<App />);
    expect(await screen.findByRole('heading', { name: '提取后即可查看' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: '合同.pdf' })).toBeTruthy();
    expect(service.paths().filter((p) => p.startsWith('GET /s/'))).toEqual([`GET /s/${token}`]);
    location.hash = '';
  });
});
