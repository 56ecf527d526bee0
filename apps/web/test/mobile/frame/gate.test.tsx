// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The phone's sign-in gate (the choice itself is the wide screen's, tested with it): the public
// share page for a share link without a session, the frame with the link handed in otherwise,
// the session-dead signal, a sign-in after a long wait on the login card; the device-kept theme;
// and the frame's tag list across a failed reload.

import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, handleSessionDead, type UserTag } from '@harbex/core';
import { FRAME_ME } from '../../support/frame';
import { SIGNED_OUT, signInAfterLongWait } from '../../support/gate';
import { loadMobileScreens } from '../../support/lazyPages';
import { fakeService, ok } from '../../support/service';

vi.mock('../../../src/mobile/pages/panes', () => ({
  PANES: { publicShare: ({ token }: { token: string }) => <div data-testid="public-share">{token}</div> },
}));
vi.mock('../../../src/mobile/frame/Home', () => ({
  Home: ({ me, incomingShare, onShareLatched }: { me: { name: string }; incomingShare?: string | null; onShareLatched?: () => void }) => (
    <div data-testid="frame">
      {me.name} {incomingShare ?? ''}
      <button type="button" onClick={onShareLatched}>
        latch
      </button>
    </div>
  ),
}));

const { App } = await import('../../../src/mobile/App');
// The login and password cards are lazy screens: loaded before the tests that show them.
await loadMobileScreens();
const { applyMobileTheme, readMobileTheme, writeMobileTheme } = await import('../../../src/mobile/theme');
const { useTagList } = await import('../../../src/mobile/frame/useTagList');

const token = 'abcdefghijklmnopqrstuvwxyz';
const signedOut = SIGNED_OUT;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  history.replaceState(null, '', '/harbex/');
  localStorage.clear();
});

describe('the mobile gate', () => {
  it('a share link without a session shows the public share page, asking quietly who is signed in', async () => {
    history.replaceState(null, '', `/harbex/#/s/${token}`);
    const service = fakeService(signedOut);
    render(<App />);
    expect((await screen.findByTestId('public-share')).textContent).toBe(token);
    expect(service.paths()).toEqual(['GET /auth/me', 'POST /auth/refresh']);
    expect(screen.queryByRole('heading', { name: '登录' })).toBeNull();
  });

  it('a share link with a session hands the link to the frame, which clears the address and keeps the back entry', async () => {
    history.replaceState({ harbexBack: 1 }, '', `/harbex/#/s/${token}`);
    fakeService({ 'GET /auth/me': ok(FRAME_ME) });
    render(<App />);
    expect((await screen.findByTestId('frame')).textContent).toContain(token);
    act(() => screen.getByRole('button', { name: 'latch' }).click());
    expect(location.hash).toBe('');
    expect(history.state).toEqual({ harbexBack: 1 });
    expect(screen.getByTestId('frame').textContent).not.toContain(token);
  });

  it('ends the sign-in on the session-dead signal and shows the login card', async () => {
    fakeService({ ...signedOut, 'GET /auth/me': ok(FRAME_ME) });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    render(<App />);
    await screen.findByTestId('frame');
    act(() => handleSessionDead(new ApiError('未登录', 10001, 401)));
    expect(await screen.findByRole('heading', { name: '登录' })).toBeTruthy();
    expect(screen.queryByTestId('frame')).toBeNull();
  });

  it('a sign-in after more than 20 s on the login card checks the session without the slow notice', async () => {
    await signInAfterLongWait(<App />, FRAME_ME);
  });
});

describe('the theme', () => {
  it.each<[string, string | null, 'light' | 'dark']>([
    ['dark stored', 'dark', 'dark'],
    ['light stored', 'light', 'light'],
    ['anything else', 'Dark', 'light'],
    ['nothing stored', null, 'light'],
  ])('reads %s', (_, stored, theme) => {
    if (stored !== null) localStorage.setItem('harbex_mobile_theme', stored);
    expect(readMobileTheme()).toBe(theme);
  });

  it('reads light from a storage that throws, and still switches when storing fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readMobileTheme()).toBe('light');
    writeMobileTheme('dark');
    expect(document.body.classList.contains('dark')).toBe(true);
    expect(document.documentElement.style.colorScheme).toBe('dark');
    expect(document.querySelector('meta[name="theme-color"]')?.getAttribute('content')).toBe('#191c1a');
    applyMobileTheme('light');
    expect(document.body.classList.contains('dark')).toBe(false);
    expect(document.querySelectorAll('meta[name="theme-color"]')).toHaveLength(1);
    expect(document.querySelector('meta[name="theme-color"]')?.getAttribute('content')).toBe('#f5f4ef');
  });
});

describe('the frame\'s tags', () => {
  it('keep the last list when a reload fails, and take the next good one', async () => {
    const tag = (name: string): UserTag => ({ name, color: '#2B6FFF' }) as UserTag;
    const answers: (() => Promise<UserTag[]>)[] = [async () => [tag('合同')], async () => Promise.reject(new Error('网络连接失败')), async () => [tag('报价')]];
    const list = vi.fn(() => answers.shift()!());
    const { result, rerender } = renderHook(({ epoch }) => useTagList(epoch, list), { initialProps: { epoch: 0 } });
    await waitFor(() => expect(result.current.tags.map((t) => t.name)).toEqual(['合同']));
    rerender({ epoch: 1 });
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    await act(async () => undefined);
    expect(result.current.tags.map((t) => t.name)).toEqual(['合同']);
    act(() => result.current.reload());
    await waitFor(() => expect(result.current.tags.map((t) => t.name)).toEqual(['报价']));
  });
});
