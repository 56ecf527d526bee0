// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The close question and the window frame over a scripted shell bridge and chosen User-Agents.

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopShell } from '@harbex/core';
import { ClosePrompt, WindowFrame } from '../../src/pc/desktop';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Harbex(local) desktop';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Harbex(local) desktop';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Harbex(local) desktop';
const IM = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 tinglan(ABC_1) macos';

function bridge(members: Partial<DesktopShell> = {}) {
  const shell = { login: vi.fn(), logout: vi.fn(), ...members } as unknown as DesktopShell;
  window.__HARBEX_SHELL__ = shell;
  return shell;
}

afterEach(() => {
  cleanup();
  delete window.__HARBEX_SHELL__;
  document.body.className = '';
  vi.restoreAllMocks();
});

describe('WindowFrame', () => {
  it.each([
    ['the Linux shell', LINUX, true, '', false],
    ['the macOS shell', MAC, true, 'shell-mac', false],
    ['the Windows shell', WINDOWS, true, '', true],
    ['a Windows browser', WINDOWS, false, '', false],
    ['the IM host', IM, false, 'im-shell', false],
  ])('in %s', (_what, ua, shell, bodyClass, caption) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    document.body.className = 'shell-mac im-shell';
    if (shell) bridge({ windowAction: vi.fn(async () => null) });
    render(
      <WindowFrame>
        <p>页面</p>
      </WindowFrame>,
    );
    expect(document.body.className).toBe(bodyClass);
    expect(!!screen.queryByRole('button', { name: '最小化' })).toBe(caption);
    expect(screen.getByText('页面')).toBeTruthy();
  });

  it('sends the caption buttons to the shell and ignores its failures', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(WINDOWS);
    const windowAction = vi.fn(async () => Promise.reject(new Error('x')));
    bridge({ windowAction });
    render(<WindowFrame>页面</WindowFrame>);
    for (const name of ['最小化', '最大化', '关闭']) fireEvent.click(screen.getByRole('button', { name }));
    expect(windowAction.mock.calls).toEqual([['minimize'], ['toggle-maximize'], ['close']]);
    expect(document.querySelector('[data-drag-region="deep"]')).toBeTruthy();
  });
});

describe('ClosePrompt', () => {
  const ask = () => act(() => void window.dispatchEvent(new CustomEvent('harbex-close-prompt')));

  it('saves the choice and closes the window by it', async () => {
    const calls: string[] = [];
    bridge({
      setCloseAction: vi.fn(async (a: string) => void calls.push(`save ${a}`)),
      windowAction: vi.fn(async (a: string) => void calls.push(`window ${a}`)),
    });
    render(<ClosePrompt />);
    expect(screen.queryByRole('dialog')).toBeNull();
    await ask();
    expect(screen.getByRole('dialog', { name: '关闭窗口' }).textContent).toContain('之后可以在「设置 → 通用 → 关闭窗口」里修改。');
    fireEvent.click(screen.getByRole('button', { name: '最小化到托盘' }));
    await waitFor(() => expect(calls).toEqual(['save minimize', 'window close']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['saving fails', true, false, '保存不了', ['save']],
    ['closing fails after saving', false, true, '', ['save', 'close']],
  ])('%s: the dialog comes back with the error', async (_what, saveFails, closeFails, message, steps) => {
    const done: string[] = [];
    bridge({
      setCloseAction: vi.fn(async () => (done.push('save'), saveFails ? Promise.reject(new Error(message)) : null)),
      windowAction: vi.fn(async () => (done.push('close'), closeFails ? Promise.reject(new Error(message)) : null)),
    });
    render(<ClosePrompt />);
    await ask();
    fireEvent.click(screen.getByRole('button', { name: '退出应用' }));
    expect(await screen.findByText(message || '没有完成关闭')).toBeTruthy();
    expect(done).toEqual(steps);
  });

  it('ignores 取消 while a choice is being saved, and closes on it afterwards', async () => {
    let save!: () => void;
    bridge({ setCloseAction: vi.fn(() => new Promise<null>((resolve) => (save = () => resolve(null)))), windowAction: vi.fn(async () => Promise.reject(new Error('没关上'))) });
    render(<ClosePrompt />);
    await ask();
    fireEvent.click(screen.getByRole('button', { name: '退出应用' }));
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(async () => save());
    expect(await screen.findByText('没关上')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
