// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The sync section over a scripted shell whose answers the test releases one by one.

import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopShell, MountStatus, SyncConflict } from '@harbex/core';
import { SyncView, SYNC_POLL_MS } from '../../src/pc/pages/sync';

const status = (patch: Partial<MountStatus> = {}): MountStatus => ({
  can_mount: true,
  connected: true,
  platform: 'windows',
  root_path: 'C:\\Users\\u\\汀岚云盘',
  cache_used: 512,
  cache_limit: 2048,
  blockers: [],
  paused: false,
  ...patch,
});

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const flush = () => act(async () => undefined);
const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const chip = () => document.querySelector('.sync-card h3 .chip')!.textContent;

function shellWith(members: Partial<DesktopShell>) {
  const shell = { login: vi.fn(), logout: vi.fn(), ...members } as unknown as DesktopShell;
  return () => shell;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('reading', () => {
  it.each([
    ['with a limit', status(), '512 B / 2 KB', true],
    ['without a limit', status({ cache_limit: 0 }), '512 B', false],
  ])('shows the status %s', async (_what, answer, downloaded, bar) => {
    render(<SyncView shell={shellWith({ mountStatus: vi.fn(async () => answer) })} />);
    await flush();
    expect(chip()).toBe('已连接');
    expect(screen.getByText('C:\\Users\\u\\汀岚云盘')).toBeTruthy();
    expect(screen.getByText(downloaded)).toBeTruthy();
    expect(!!document.querySelector('.sync-bar')).toBe(bar);
  });

  it('joins two blockers into one sentence, and says when the shell cannot tell', async () => {
    render(<SyncView shell={shellWith({ mountStatus: vi.fn(async () => status({ blockers: ['缺少驱动', '磁盘已满'] })) })} />);
    await flush();
    expect(screen.getByText('缺少驱动。磁盘已满。')).toBeTruthy();
    cleanup();
    render(<SyncView shell={shellWith({})} />);
    expect(screen.getByText('暂时读不到同步状态')).toBeTruthy();
  });

  it('polls every 5 s while shown, one poll at a time, and a failing poll keeps the status', async () => {
    const answers: ReturnType<typeof deferred<MountStatus>>[] = [];
    const mountStatus = vi.fn(() => {
      answers.push(deferred<MountStatus>());
      return answers[answers.length - 1].promise;
    });
    const view = render(<SyncView shell={shellWith({ mountStatus })} />);
    await act(async () => answers[0].resolve(status()));
    await tick(SYNC_POLL_MS);
    expect(mountStatus).toHaveBeenCalledTimes(2);
    await tick(3 * SYNC_POLL_MS);
    expect(mountStatus).toHaveBeenCalledTimes(2);
    await act(async () => answers[1].reject(new Error('壳忙')));
    expect(chip()).toBe('已连接');
    expect(screen.queryByText('壳忙')).toBeNull();
    await tick(SYNC_POLL_MS);
    expect(mountStatus).toHaveBeenCalledTimes(3);
    view.unmount();
    await tick(3 * SYNC_POLL_MS);
    expect(mountStatus).toHaveBeenCalledTimes(3);
  });
});

describe('pausing', () => {
  it('keeps the toggle when a poll sent before it answers the old state', async () => {
    const answers: ReturnType<typeof deferred<MountStatus>>[] = [];
    const mountStatus = vi.fn(() => {
      answers.push(deferred<MountStatus>());
      return answers[answers.length - 1].promise;
    });
    render(<SyncView shell={shellWith({ mountStatus, setSyncPaused: vi.fn(async () => null) })} />);
    await act(async () => answers[0].resolve(status()));
    await tick(SYNC_POLL_MS);
    fireEvent.click(screen.getByRole('button', { name: '暂停同步' }));
    await flush();
    await act(async () => answers[1].resolve(status({ paused: false })));
    expect(chip()).toBe('已暂停');
    expect(screen.getByRole('button', { name: '继续同步' })).toBeTruthy();
  });

  it('reads the status again after a failed toggle instead of an old snapshot', async () => {
    let shellStatus = status({ cache_used: 1 });
    const toggle = deferred<null>();
    const shell = shellWith({ mountStatus: vi.fn(async () => shellStatus), setSyncPaused: vi.fn(() => toggle.promise) });
    render(<SyncView shell={shell} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '暂停同步' }));
    expect(chip()).toBe('已暂停');
    shellStatus = status({ cache_used: 3, cache_limit: 0 });
    await tick(SYNC_POLL_MS);
    await act(async () => toggle.reject(new Error('驱动没有响应')));
    expect(screen.getByText('驱动没有响应')).toBeTruthy();
    expect(chip()).toBe('已连接');
    expect(screen.getByText('3 B')).toBeTruthy();
    expect(screen.getByRole('button', { name: '暂停同步' })).toBeTruthy();
  });

  it('puts the old state back when the shell cannot be read after a failed toggle', async () => {
    let reads = 0;
    const shell = shellWith({
      mountStatus: vi.fn(async () => (reads++ === 0 ? status() : Promise.reject(new Error('x')))),
      setSyncPaused: vi.fn(async () => Promise.reject(new Error(''))),
    });
    render(<SyncView shell={shell} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '暂停同步' }));
    await flush();
    expect(chip()).toBe('已连接');
    expect(screen.getByText('同步没有切换成功')).toBeTruthy();
  });
});

describe('conflicts and the file manager entry', () => {
  const conflicts: SyncConflict[] = [
    { id: 'c1', parent: '文档', originalName: '计划.docx', copyName: '计划 (本地).docx', nodeId: '1' },
    { id: 'c2', parent: '', originalName: '预算.xlsx', copyName: '预算 (本地).xlsx', nodeId: '2' },
  ];

  it('disables only the row being resolved and replaces the list after', async () => {
    const resolved = deferred<null>();
    const listConflicts = vi.fn(async () => conflicts);
    const resolveConflict = vi.fn(() => resolved.promise);
    render(<SyncView shell={shellWith({ mountStatus: vi.fn(async () => status()), listConflicts, resolveConflict })} />);
    await flush();
    expect(screen.getByText('本地修改在「计划 (本地).docx」，文件夹 文档')).toBeTruthy();
    expect(screen.getByText('本地修改在「预算 (本地).xlsx」')).toBeTruthy();
    const row = (id: string) => within(document.querySelector(`[data-conflict-id="${id}"]`) as HTMLElement);
    fireEvent.click(row('c1').getByRole('button', { name: '两边都留' }));
    expect(resolveConflict).toHaveBeenCalledWith('c1', 'keep_both');
    expect(row('c1').getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(row('c2').getAllByRole('button').some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
    listConflicts.mockResolvedValue([conflicts[1]]);
    await act(async () => resolved.resolve(null));
    expect(document.querySelector('[data-conflict-id="c1"]')).toBeNull();
  });

  it('shows the buttons of methods the shell lacks, disabled', async () => {
    render(<SyncView shell={shellWith({ mountStatus: vi.fn(async () => status()), listConflicts: vi.fn(async () => conflicts) })} />);
    await flush();
    const disabled = (name: string) => screen.getAllByRole('button', { name }).map((b) => (b as HTMLButtonElement).disabled);
    expect(disabled('暂停同步')).toEqual([true]);
    expect(disabled('在资源管理器中显示')).toEqual([true]);
    expect(disabled('留本地')).toEqual([true, true]);
    expect(disabled('两边都留')).toEqual([true, true]);
  });

  it('leaves the other switches on for {sidebar: false} and undoes a failed change', async () => {
    const setExplorerShell = vi.fn(async () => Promise.reject(new Error('')));
    render(<SyncView shell={shellWith({ mountStatus: vi.fn(async () => status()), explorerShell: vi.fn(async () => ({ sidebar: false }) as never), setExplorerShell })} />);
    await flush();
    const checked = (name: string) => screen.getByRole('switch', { name }).getAttribute('aria-checked');
    expect([checked('侧边栏'), checked('设备和驱动器'), checked('右键菜单')]).toEqual(['false', 'true', 'true']);
    fireEvent.click(screen.getByRole('switch', { name: '右键菜单' }));
    expect(setExplorerShell).toHaveBeenCalledWith(false, true, false);
    await flush();
    expect(checked('右键菜单')).toBe('true');
    expect(screen.getByText('这些选项没有改成功')).toBeTruthy();
  });
});
