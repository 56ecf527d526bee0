// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The update prompt and the corner notice over a scripted shell bridge.

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopShell, UpdateCheck } from '@harbex/core';
import { DesktopUpdate } from '../../src/pc/desktop';
import { OPEN_NOTICE_MS } from '../../src/pc/desktop/UpdateNotice';
import { setUpdateChrome } from '../../src/app/update/updateChrome';

const offer = (patch: Partial<UpdateCheck> = {}): UpdateCheck => ({ current: '1.0.0', version: '2.0.0', notes: '', available: true, ...patch });

function bridge(members: Partial<DesktopShell>) {
  const shell = { login: vi.fn(), logout: vi.fn(), ...members } as unknown as DesktopShell;
  window.__HARBEX_SHELL__ = shell;
  return shell;
}

const progress = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent('harbex-update-progress', { detail })));
const button = (name: string) => screen.queryByRole('button', { name });

beforeEach(() => sessionStorage.clear());
afterEach(() => {
  cleanup();
  delete window.__HARBEX_SHELL__;
  vi.useRealTimers();
});

describe('the release check', () => {
  it('checks once signed out, then remembers the tenant and checks again after sign-in', async () => {
    const calls: string[] = [];
    bridge({
      rememberTenant: vi.fn(async (id: string) => void calls.push(`tenant ${id}`)),
      checkUpdate: vi.fn(async () => (calls.push('check'), offer({ available: false }))),
    });
    const view = render(<DesktopUpdate />);
    await waitFor(() => expect(calls).toEqual(['check']));
    view.rerender(<DesktopUpdate tenantId="1001" />);
    await waitFor(() => expect(calls).toEqual(['check', 'tenant 1001', 'check']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stays silent when the check fails or a remembered tenant fails', async () => {
    bridge({ rememberTenant: vi.fn(async () => Promise.reject(new Error('x'))), checkUpdate: vi.fn(async () => Promise.reject(new Error('离线'))) });
    render(<DesktopUpdate tenantId="1" />);
    await act(async () => undefined);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('postpones a release for the tab; a newer build of the same version prompts again', async () => {
    let next = offer();
    bridge({ checkUpdate: vi.fn(async () => next) });
    const view = render(<DesktopUpdate />);
    await screen.findByRole('dialog', { name: '发现新版本' });
    expect(screen.getByText('新版本 2.0.0')).toBeTruthy();
    expect(screen.getByText('可以下载安装。已经在本地的文件不会删除。')).toBeTruthy();
    fireEvent.click(button('稍后')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sessionStorage.getItem('harbex-update-later:2.0.0:0')).toBe('1');

    view.rerender(<DesktopUpdate tenantId="1" />);
    await act(async () => undefined);
    expect(screen.queryByRole('dialog')).toBeNull();

    next = offer({ build: 3 });
    view.rerender(<DesktopUpdate tenantId="2" />);
    expect(await screen.findByText('新版本 2.0.0（3）')).toBeTruthy();
  });

  it('opens a forced release even when postponed, and it cannot be closed', async () => {
    sessionStorage.setItem('harbex-update-later:2.0.0:0', '1');
    bridge({ checkUpdate: vi.fn(async () => offer({ force: true })) });
    render(<DesktopUpdate />);
    await screen.findByRole('dialog', { name: '需要更新后继续使用' });
    expect(screen.getByText('安装完成前不能继续使用。')).toBeTruthy();
    expect(button('稍后')).toBeNull();
    expect(button('关闭')).toBeNull();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});

describe('installing', () => {
  it('follows the progress on its button and shows the outcome', async () => {
    let finish!: (message: string) => void;
    bridge({ checkUpdate: vi.fn(async () => offer()), installUpdate: vi.fn(() => new Promise<string>((resolve) => (finish = resolve))) });
    render(<DesktopUpdate />);
    fireEvent.click(await screen.findByRole('button', { name: '下载并安装' }));
    expect(button('正在下载')).toBeTruthy();
    await progress({ phase: 'download', received: 50, total: 200, message: '' });
    expect(button('正在下载 25%')).toBeTruthy();
    expect(screen.getByText('25%')).toBeTruthy();
    await progress({ phase: 'download', received: 'many' });
    expect(button('正在下载 25%')).toBeTruthy();
    await progress({ phase: 'verify', received: 200, total: 200 });
    expect(button('正在校验')).toBeTruthy();
    await progress({ phase: 'open', received: 0, message: '安装程序已打开' });
    expect(button('正在打开')).toBeTruthy();
    await act(async () => finish(''));
    expect(screen.getByText('安装程序已打开')).toBeTruthy();
    expect((button('下载并安装') as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows a failure of the installation in the prompt', async () => {
    bridge({ checkUpdate: vi.fn(async () => offer()), installUpdate: vi.fn(async () => Promise.reject(new Error('安装包校验失败'))) });
    render(<DesktopUpdate />);
    fireEvent.click(await screen.findByRole('button', { name: '下载并安装' }));
    expect(await screen.findByText('安装包校验失败')).toBeTruthy();
  });
});

describe('the corner notice', () => {
  it('takes over when the prompt is postponed during a download', async () => {
    bridge({ checkUpdate: vi.fn(async () => offer()), installUpdate: vi.fn(() => new Promise<string>(() => undefined)) });
    render(<DesktopUpdate />);
    fireEvent.click(await screen.findByRole('button', { name: '下载并安装' }));
    await progress({ phase: 'download', received: 10, total: 100, message: '' });
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(button('稍后')!);
    const notice = await screen.findByRole('status');
    expect(notice.textContent).toContain('正在下载更新');
    expect(notice.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow')).toBe('10');
  });

  it('does not repeat an installation that the settings page showed', async () => {
    render(<DesktopUpdate />);
    act(() => setUpdateChrome({ settings: true }));
    await progress({ phase: 'download', received: 10, total: 100, message: '' });
    // The last event and the end of the installation come before any render in between.
    act(() => {
      window.dispatchEvent(new CustomEvent('harbex-update-progress', { detail: { phase: 'error', received: 0, message: '安装包下载失败' } }));
      setUpdateChrome({ settings: false });
    });
    expect(screen.queryByRole('status')).toBeNull();
    // Events that come after the settings page stopped showing them are the corner's again.
    await progress({ phase: 'download', received: 20, total: 100, message: '' });
    expect((await screen.findByRole('status')).textContent).toContain('正在下载更新');
  });

  it('removes an "open" notice after 6 s, but a later error stays', async () => {
    render(<DesktopUpdate />);
    vi.useFakeTimers();
    await progress({ phase: 'open', received: 0, message: '安装程序已打开' });
    expect(screen.getByRole('status').textContent).toContain('安装程序已打开');
    act(() => void vi.advanceTimersByTime(OPEN_NOTICE_MS));
    expect(screen.queryByRole('status')).toBeNull();

    await progress({ phase: 'open', received: 0 });
    act(() => void vi.advanceTimersByTime(OPEN_NOTICE_MS - 1000));
    await progress({ phase: 'error', received: 0, message: '安装包没有打开' });
    act(() => void vi.advanceTimersByTime(OPEN_NOTICE_MS));
    expect(screen.getByRole('status').textContent).toContain('安装包没有打开');
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
