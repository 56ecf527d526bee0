// @vitest-environment jsdom

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeImApp, hideShellMenus, presentMobileShell } from '../src/runtime';

const IM_ANDROID = 'Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile tinglan(ABC_1) android';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete window.vexil;
});

const unavailable = (o: Record<string, unknown>) => (o.onFail as (e: unknown) => void)({ code: null, message: 'VexilJSSDK is unavailable' });

describe('the IM container chrome', () => {
  it('retries every 200 ms while the bridge is missing or unavailable, at most 10 times', () => {
    const setMenuItemsVisible = vi.fn(unavailable);
    const stop = hideShellMenus();
    vi.advanceTimersByTime(400);
    window.vexil = { setMenuItemsVisible };
    vi.advanceTimersByTime(10000);
    expect(setMenuItemsVisible).toHaveBeenCalledTimes(7);
    expect(setMenuItemsVisible.mock.calls[0][0]).toMatchObject({ items: ['menu_back', 'menu_more', 'menu_share', 'menu_close'], visible: false });
    stop();
  });

  it('stops at the first other failure, and closeImApp also retries a bare failure', () => {
    const setMenuItemsVisible = vi.fn((o: Record<string, unknown>) => (o.onFail as (e: unknown) => void)({ code: 5, message: 'DENIED' }));
    const closeApp = vi.fn((o: Record<string, unknown>) => (o.onFail as (e: unknown) => void)(undefined));
    window.vexil = { setMenuItemsVisible, closeApp };
    hideShellMenus();
    closeImApp();
    vi.advanceTimersByTime(5000);
    expect(setMenuItemsVisible).toHaveBeenCalledTimes(1);
    expect(closeApp).toHaveBeenCalledTimes(8);
  });

  it('presents the mobile container: classes, hidden bar and menus, again after coming back', () => {
    Object.defineProperty(window.navigator, 'userAgent', { value: IM_ANDROID, configurable: true });
    const setNavBarVisible = vi.fn();
    const setMenuItemsVisible = vi.fn();
    window.vexil = { setNavBarVisible, setMenuItemsVisible };
    const stop = presentMobileShell();
    expect(document.body.classList.contains('m-android')).toBe(true);
    expect(setNavBarVisible).toHaveBeenCalledWith(expect.objectContaining({ visible: false }));
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(setNavBarVisible).toHaveBeenCalledTimes(2);
    expect(setMenuItemsVisible).toHaveBeenCalledTimes(2);
    stop();
    expect(document.body.classList.contains('m-android')).toBe(false);
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(setNavBarVisible).toHaveBeenCalledTimes(2);
  });
});
