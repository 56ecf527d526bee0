// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The settings page inside the frame: preferences through the service, the shell's own groups
// where the shell offers them, and the sync section only where the shell can mount.

import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopShell } from '@harbex/core';
import { fileNode, renderFrame, resetFrame, type FrameOptions } from '../support/frame';
import { ok } from '../support/service';

const entry = (label: string) => within(document.querySelector('.sidebar') as HTMLElement).queryByRole('button', { name: label });
const section = (label: string) => within(screen.getByRole('navigation', { name: '设置分类' })).queryByRole('button', { name: label });

async function openSettings(options: FrameOptions = {}) {
  const view = renderFrame(options);
  fireEvent.click(entry('设置')!);
  await screen.findByRole('navigation', { name: '设置分类' });
  return view;
}

afterEach(() => {
  cleanup();
  resetFrame();
});

describe('preferences', () => {
  it('shows the defaults to a new user and sends one changed field, which the file list follows', async () => {
    const stored: Record<string, unknown> = {};
    const { service } = await openSettings({
      routes: {
        'PATCH /me/preferences': (call) => (Object.assign(stored, call.body), ok({ ...stored })),
        'GET /nodes/0/children': ok({ list: [fileNode('5', '报告.pdf')], total: 1, has_more: false }),
      },
    });
    fireEvent.click(section('通用')!);
    expect(screen.getByRole('radio', { name: '舒适' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('button', { name: /^默认排序 / }).textContent).toBe('名称');
    expect(screen.getByRole('button', { name: /^同时上传 / }).textContent).toBe('3 个文件');
    fireEvent.click(screen.getByRole('radio', { name: '紧凑' }));
    expect(screen.getByText('保存中…')).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('保存中…')).toBeNull());
    expect(service.calls.filter((c) => c.method === 'PATCH').map((c) => c.body)).toEqual([{ density: 'compact' }]);

    fireEvent.click(section('通知')!);
    expect(screen.getAllByRole('switch').map((s) => s.getAttribute('aria-checked'))).toEqual(['true', 'true']);

    fireEvent.click(entry('我的文件')!);
    await waitFor(() => expect(document.querySelector('.file-table.compact')).toBeTruthy());
  });

  it.each([
    [{ email: 'a@harbex.test', external_user_id: 'local:1700000000000004' }, 'a@harbex.test'],
    [{ email: '', external_user_id: 'local:1700000000000004' }, '未绑定邮箱'],
    [{ email: '', external_user_id: 'im-u-42' }, 'im-u-42'],
    [{ email: '', external_user_id: 'local:1700000000000004', has_org: false }, '个人盘'],
  ])('names the account %j under its name as %s', async (me, second) => {
    await openSettings({ me });
    const lines = [...document.querySelectorAll('.settings-profile-lines > .settings-desc')].map((el) => el.textContent);
    expect(lines[0]).toBe(second);
  });

  it('shows an unassigned quota without a percentage', async () => {
    await openSettings({ me: { quota: { used: 0, limit: 0, status: 0 } as never } });
    expect(screen.getByText('尚未分配，当前不能上传')).toBeTruthy();
    expect(document.querySelector('.settings-quota-pct')).toBeNull();
  });
});

describe('the shell groups', () => {
  it.each<[string, Partial<DesktopShell>, string | null]>([
    ['a close action the page does not know shows quit', { closeAction: vi.fn(async () => 'hide' as never), setCloseAction: vi.fn(async () => null) }, '退出应用'],
    ['a saved minimize', { closeAction: vi.fn(async () => 'minimize' as const), setCloseAction: vi.fn(async () => null) }, '最小化'],
    ['no setCloseAction: no window group', { closeAction: vi.fn(async () => 'quit' as const) }, null],
  ])('%s', async (_what, shell, shown) => {
    await openSettings({ shell });
    fireEvent.click(section('通用')!);
    if (shown) expect((await screen.findByRole('button', { name: /^关闭窗口 / })).textContent).toBe(shown);
    else {
      await act(async () => undefined);
      expect(screen.queryByText('关闭窗口')).toBeNull();
    }
    expect(screen.queryByText('开机自动启动')).toBeNull();
  });

  it('draws the window group while its value is read, so the update group below never moves down', async () => {
    let answer: (action: 'minimize') => void = () => undefined;
    const closeAction = vi.fn(() => new Promise<'minimize'>((resolve) => (answer = resolve)));
    await openSettings({ shell: { closeAction, setCloseAction: vi.fn(async () => null), checkUpdate: vi.fn(), installUpdate: vi.fn(), appVersion: vi.fn(async () => '1.0.0') } });
    fireEvent.click(section('通用')!);
    const groups = () => [...document.querySelectorAll('.settings-group h3')].map((h) => h.textContent);
    await waitFor(() => expect(closeAction).toHaveBeenCalled());
    expect(groups().slice(-2)).toEqual(['窗口', '更新']);
    // The start value is not offered as if it were the saved one.
    expect(screen.queryByRole('button', { name: /^关闭窗口 / })).toBeNull();
    await act(async () => answer('minimize'));
    expect(screen.getByRole('button', { name: /^关闭窗口 / }).textContent).toBe('最小化');
    expect(groups().slice(-2)).toEqual(['窗口', '更新']);
  });

  it('puts a close choice back and says why when the shell refuses it', async () => {
    await openSettings({ shell: { closeAction: vi.fn(async () => 'quit' as const), setCloseAction: vi.fn(async () => Promise.reject(new Error('写入失败'))) } });
    fireEvent.click(section('通用')!);
    fireEvent.click(await screen.findByRole('button', { name: /^关闭窗口 / }));
    fireEvent.click(screen.getByRole('option', { name: '最小化' }));
    expect(await screen.findByText('写入失败')).toBeTruthy();
    expect(screen.getByRole('button', { name: /^关闭窗口 / }).textContent).toBe('退出应用');
  });

  it('checks for updates by hand: latest, then a forced release', async () => {
    const checkUpdate = vi
      .fn()
      .mockResolvedValueOnce({ current: '1.0.0', version: '1.0.0', notes: '', available: false })
      .mockResolvedValueOnce({ current: '1.0.0', version: '1.2.0', build: 4, notes: '修复同步', force: true, available: true });
    await openSettings({ shell: { checkUpdate, installUpdate: vi.fn(async () => ''), appVersion: vi.fn(async () => '1.0.0 (12)') } });
    fireEvent.click(section('通用')!);
    expect(await screen.findByText('1.0.0 (12)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '检查更新' }));
    expect(await screen.findByText('有新版本发布时，在这里检查并下载安装。')).toBeTruthy();
    await waitFor(() => expect(document.querySelector('.toast')?.textContent).toContain('当前已是最新版本'));
    fireEvent.click(screen.getByRole('button', { name: '检查更新' }));
    expect(await screen.findByText('发现新版本 1.2.0（4）')).toBeTruthy();
    expect(screen.getByText('修复同步 这一版需要安装后才能继续使用。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '下载并安装' }));
    await waitFor(() => expect([...document.querySelectorAll('.toast')].some((t) => t.textContent?.includes('安装包已打开'))).toBe(true));
  });
});

describe('the sync section', () => {
  const status = { can_mount: true, connected: true, platform: 'windows', root_path: 'D:\\云盘', cache_used: 0, cache_limit: 0, blockers: [] };
  const command = (cmd: string) => act(() => void window.dispatchEvent(new CustomEvent('harbex-shell-command', { detail: { cmd } })));

  it('is offered when the shell can mount, and the shell\'s "sync" command opens it', async () => {
    await openSettings({ shell: { localCapabilities: vi.fn(async () => ({ can_mount: true })), mountStatus: vi.fn(async () => status) } });
    await waitFor(() => expect(section('同步')).toBeTruthy());
    await command('sync');
    expect(await screen.findByText('D:\\云盘')).toBeTruthy();
    fireEvent.click(entry('我的文件')!);
    await command('sync');
    expect(await screen.findByText('D:\\云盘')).toBeTruthy();
  });

  it('is not offered when the shell cannot mount, and the command then leaves the section shown', async () => {
    const mountStatus = vi.fn(async () => status);
    await openSettings({ shell: { localCapabilities: vi.fn(async () => ({ can_mount: false })), mountStatus } });
    await act(async () => undefined);
    expect(section('同步')).toBeNull();
    fireEvent.click(section('通用')!);
    expect(await screen.findByText('这些偏好会立刻作用到文件列表。')).toBeTruthy();
    await command('sync');
    expect(screen.getByText('这些偏好会立刻作用到文件列表。')).toBeTruthy();
    expect(mountStatus).not.toHaveBeenCalled();
  });
});
