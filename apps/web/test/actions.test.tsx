// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { useAppActions, type ActionContext, type PendingConfirm } from '../src/pc/useAppActions';
import type { FilesState } from '../src/pc/useFiles';
import { fail, fakeService, ok } from './support/service';

const node = (id: string, name: string, extra: Partial<Node> = {}): Node => ({
  id,
  name,
  node_type: 2,
  size: 1,
  perm: 31,
  mtime: '2024-01-01T00:00:00Z',
  ...extra,
});

function setup() {
  const files = {
    folderId: '5',
    openInto: vi.fn(),
    replaceNode: vi.fn(),
    removeNodes: vi.fn(),
    addNode: vi.fn(),
    refresh: vi.fn(async () => undefined),
    locate: vi.fn(async () => undefined),
  } as unknown as FilesState;
  const toast = vi.fn();
  let pending: PendingConfirm | null = null;
  const ctx: ActionContext = {
    files,
    toast,
    confirm: (p) => {
      pending = p;
    },
    bumpEpoch: vi.fn(),
    setPreview: vi.fn(),
    clearChecked: vi.fn(),
    showFiles: vi.fn(),
  };
  const { result } = renderHook(() => useAppActions(ctx));
  const confirmNow = async () => {
    const p = pending as PendingConfirm | null;
    if (!p) throw new Error('no confirmation asked');
    await act(async () => {
      await p.action();
    });
    return p;
  };
  return { actions: () => result.current, files, toast, ctx, confirmNow };
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__HARBEX_SHELL__;
});

describe('frame actions', () => {
  it('opening a file without a preview warns and starts no download', () => {
    const service = fakeService({});
    const { actions, toast, ctx } = setup();
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    actions().open(node('1', 'setup.exe', { ext: 'exe' }));
    expect(toast).toHaveBeenCalledWith('该文件不支持在线预览，请点击下载图标下载', 'warn');
    expect(ctx.setPreview).not.toHaveBeenCalled();
    expect(click).not.toHaveBeenCalled();
    expect(service.calls).toEqual([]);
    actions().open(node('2', '说明.txt', { ext: 'txt' }));
    expect(ctx.setPreview).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }));
    click.mockRestore();
  });

  it('a failed star puts the old node back and shows why', async () => {
    fakeService({ 'POST /nodes/1/star': fail(403, 10403, '没有权限') });
    const { actions, files, toast } = setup();
    const before = node('1', 'a.txt', { starred: false });
    await act(() => actions().star(before));
    expect(files.replaceNode).toHaveBeenNthCalledWith(1, expect.objectContaining({ id: '1', starred: true }));
    expect(files.replaceNode).toHaveBeenNthCalledWith(2, before);
    expect(toast).toHaveBeenCalledWith('没有权限', 'err');
  });

  it('a batch deletion whose task failed removes nothing; a good one is one request', async () => {
    const service = fakeService({
      'POST /nodes/batch': (call) =>
        (call.body as { node_ids: string[] }).node_ids.includes('x') ? ok({ task_id: '1', status: 'failed', error_message: '有文件被锁定' }) : ok({ task_id: '2', status: 'done' }),
    });
    const { actions, files, toast, confirmNow } = setup();
    actions().batchDelete(['x', 'y']);
    const asked = await confirmNow();
    expect(asked).toMatchObject({ title: '批量移入回收站', description: '已选 2 项，及其子内容会一并移入回收站。', danger: true });
    expect(files.removeNodes).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith('有文件被锁定', 'err');

    actions().batchDelete(['a', 'b', 'c']);
    await confirmNow();
    expect(files.removeNodes).toHaveBeenCalledWith(['a', 'b', 'c']);
    expect(toast).toHaveBeenCalledWith('已移入 3 项', 'ok');
    expect(service.paths().filter((p) => p !== 'GET /nodes/5/children')).toEqual(['POST /nodes/batch', 'POST /nodes/batch']);
  });

  it('refuses a folder name with a colon locally and creates a good one in the current folder', async () => {
    const service = fakeService({ 'POST /nodes': (call) => ok(node('9', (call.body as { name: string }).name, { node_type: 1 })) });
    const { actions, files, toast } = setup();
    await expect(actions().createFolder('a:b')).resolves.toBe(false);
    expect(toast).toHaveBeenCalledWith('名称含非法字符', 'warn');
    expect(service.calls).toEqual([]);
    await expect(actions().createFolder(' 周报 ')).resolves.toBe(true);
    expect(service.calls[0].body).toEqual({ parent_id: '5', name: '周报' });
    expect(files.addNode).toHaveBeenCalledWith(expect.objectContaining({ id: '9' }));
  });

  it('a pack that fails on the service reports its message', async () => {
    fakeService({
      'POST /download/pack': ok({ task_id: '77', status: 'pending' }),
      'GET /download/pack/77': ok({ task_id: '77', status: 'failed', error_message: '文件太大' }),
    });
    const { actions, toast } = setup();
    await act(() => actions().pack([], []));
    expect(toast).toHaveBeenLastCalledWith('请先选择文件', 'warn');
    await act(() => actions().pack(['1'], ['a']));
    expect(toast).toHaveBeenCalledWith('正在打包，完成后自动开始下载', 'ok');
    expect(toast).toHaveBeenLastCalledWith('文件太大', 'err');
  });

  it('logout in the shell ends the session through the shell, without a reload', async () => {
    const logout = vi.fn(async () => null);
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout };
    fakeService({});
    const ended = vi.fn();
    window.addEventListener('harbex-shell-session-end', ended);
    const { actions, confirmNow } = setup();
    actions().logout();
    await confirmNow();
    expect(logout).toHaveBeenCalledTimes(1);
    expect(ended).toHaveBeenCalledTimes(1);
    window.removeEventListener('harbex-shell-session-end', ended);
  });
});
