// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useFolderActions } from '../src/app/files/useFolderActions';
import { useNodeActions } from '../src/app/files/useNodeActions';
import { useSessionActions } from '../src/app/session/useSessionActions';
import { useDownloads } from '../src/app/transfers/useDownloads';
import { fakeFrame, fileNode as node, resetFrame } from './support/frame';
import { fail, fakeService, ok } from './support/service';

function setup() {
  const frame = fakeFrame();
  const { result } = renderHook(
    () => ({ nodes: useNodeActions(), folder: useFolderActions(), downloads: useDownloads(), session: useSessionActions() }),
    { wrapper: frame.wrapper },
  );
  const confirmNow = async () => {
    let asked;
    await act(async () => {
      asked = await frame.confirmNow();
    });
    return asked;
  };
  return { actions: () => result.current, ...frame.value, confirmNow };
}

afterEach(resetFrame);

describe('frame actions', () => {
  it('opening a file without a preview warns and starts no download', () => {
    const service = fakeService({});
    const { actions, toast, preview } = setup();
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    actions().nodes.open(node('1', 'setup.exe', { ext: 'exe' }));
    expect(toast).toHaveBeenCalledWith('该文件不支持在线预览，请点击下载图标下载', 'warn');
    expect(preview.open).not.toHaveBeenCalled();
    expect(click).not.toHaveBeenCalled();
    expect(service.calls).toEqual([]);
    actions().nodes.open(node('2', '说明.txt', { ext: 'txt' }));
    expect(preview.open).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }));
    click.mockRestore();
  });

  it('a download without the download right is refused with a warning and fetches nothing', () => {
    const service = fakeService({});
    const { actions, toast } = setup();
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    actions().downloads.download(node('3', '只读.pdf', { perm: 1 }));
    expect(toast).toHaveBeenCalledWith('当前没有下载权限', 'warn');
    expect(click).not.toHaveBeenCalled();
    expect(service.calls).toEqual([]);
    click.mockRestore();
  });

  it('a failed star puts the old node back in every list and shows why, without reloading the lists', async () => {
    fakeService({ 'POST /nodes/1/star': fail(403, 10403, '没有权限') });
    const { actions, folder, lists, toast } = setup();
    const before = node('1', 'a.txt', { starred: false });
    await act(() => actions().nodes.star(before));
    for (const replace of [folder.replaceNode, lists.patch]) {
      expect(replace).toHaveBeenNthCalledWith(1, expect.objectContaining({ id: '1', starred: true }));
      expect(replace).toHaveBeenNthCalledWith(2, before);
    }
    expect(lists.bump).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith('没有权限', 'err');
  });

  it('a star reloads the flat lists only once the service has answered', async () => {
    let answer: (() => void) | undefined;
    fakeService({ 'POST /nodes/1/star': () => new Promise((resolve) => (answer = () => resolve(ok(null)))) });
    const { actions, lists } = setup();
    let starring: Promise<void> | undefined;
    act(() => {
      starring = actions().nodes.star(node('1', 'a.txt', { starred: true }));
    });
    expect(lists.patch).toHaveBeenCalledWith(expect.objectContaining({ id: '1', starred: false }));
    await vi.waitFor(() => expect(answer).toBeDefined());
    expect(lists.bump).not.toHaveBeenCalled();
    await act(async () => {
      answer!();
      await starring;
    });
    expect(lists.bump).toHaveBeenCalledTimes(1);
  });

  it('a batch deletion whose task failed removes nothing; a good one is one request and rereads the quota', async () => {
    const service = fakeService({
      'POST /nodes/batch': (call) =>
        (call.body as { node_ids: string[] }).node_ids.includes('x') ? ok({ task_id: '1', status: 'failed', error_message: '有文件被锁定' }) : ok({ task_id: '2', status: 'done' }),
    });
    const { actions, folder, toast, signedIn, confirmNow } = setup();
    actions().folder.batchDelete(['x', 'y']);
    const asked = await confirmNow();
    expect(asked).toMatchObject({ title: '批量移入回收站', description: '已选 2 项，及其子内容会一并移入回收站。', danger: true });
    expect(folder.removeNodes).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith('有文件被锁定', 'err');
    expect(signedIn.reread).not.toHaveBeenCalled();

    actions().folder.batchDelete(['a', 'b', 'c']);
    await confirmNow();
    expect(folder.removeNodes).toHaveBeenCalledWith(['a', 'b', 'c']);
    expect(toast).toHaveBeenCalledWith('已移入 3 项', 'ok');
    expect(signedIn.reread).toHaveBeenCalledTimes(1);
    expect(service.paths()).toEqual(['POST /nodes/batch', 'POST /nodes/batch']);
  });

  it('refuses a folder name with a colon locally and creates a good one in the current folder', async () => {
    const service = fakeService({ 'POST /nodes': (call) => ok(node('9', (call.body as { name: string }).name, { node_type: 1 })) });
    const { actions, folder, toast } = setup();
    await expect(actions().folder.createFolder('a:b')).resolves.toBe(false);
    expect(toast).toHaveBeenCalledWith('名称含非法字符', 'warn');
    expect(service.calls).toEqual([]);
    await expect(actions().folder.createFolder(' 周报 ')).resolves.toBe(true);
    expect(service.calls[0].body).toEqual({ parent_id: '5', name: '周报' });
    expect(folder.addNode).toHaveBeenCalledWith(expect.objectContaining({ id: '9' }));
  });

  it('a pack that fails on the service reports its message', async () => {
    fakeService({
      'POST /download/pack': ok({ task_id: '77', status: 'pending' }),
      'GET /download/pack/77': ok({ task_id: '77', status: 'failed', error_message: '文件太大' }),
    });
    const { actions, toast } = setup();
    await act(() => actions().downloads.pack([], []));
    expect(toast).toHaveBeenLastCalledWith('请先选择文件', 'warn');
    await act(() => actions().downloads.pack(['1'], ['a']));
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
    actions().session.logout();
    await confirmNow();
    expect(logout).toHaveBeenCalledTimes(1);
    expect(ended).toHaveBeenCalledTimes(1);
    window.removeEventListener('harbex-shell-session-end', ended);
  });

  it('a failed re-authorisation shows its message', async () => {
    fakeService({ 'POST /auth/logout': ok(null), 'GET /auth/login': ok({ authorize_url: 'http://im.example/authorize' }) });
    const { actions, toast, confirmNow } = setup();
    actions().session.reauthorize();
    expect(await confirmNow()).toMatchObject({ title: '重新授权' });
    expect(toast).toHaveBeenCalledWith('授权地址无效', 'err');
  });
});
