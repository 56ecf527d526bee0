// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The tags dialog's saves, the trash's batches and its emptying task, and the version drawer.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { CreateTagDialog } from '../../src/pc/tags/CreateTagDialog';
import { TagsDialog } from '../../src/pc/tags/TagsDialog';
import { TrashView } from '../../src/pc/pages/trash/TrashView';
import { VersionsDialog } from '../../src/pc/versions/VersionsDialog';
import type { PendingConfirm } from '../../src/app/frame/FrameContext';
import { fileNode } from '../support/frame';
import { fail, fakeService, ok, type Call } from '../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const chips = () => [...document.querySelectorAll('.tg-chips .tg-chip')].map((c) => c.textContent);

describe('TagsDialog', () => {
  it('after the newest save fails, shows the list the service last confirmed, not an unsaved one', async () => {
    const node = fileNode('7', 'a.txt', { tags: ['甲', '乙', '丙'] });
    const saves: { body: { tags: string[] }; answer: ReturnType<typeof deferred<'ok' | 'fail'>> }[] = [];
    fakeService({
      'GET /me/tags': ok({ list: [] }),
      'POST /nodes/7/tags': async (c: Call) => {
        const answer = deferred<'ok' | 'fail'>();
        saves.push({ body: c.body as { tags: string[] }, answer });
        return (await answer.promise) === 'ok' ? ok({ ...node, tags: (c.body as { tags: string[] }).tags }) : fail(500, 10900, '保存不了');
      },
    });
    const toast = vi.fn();
    const onSaved = vi.fn();
    render(<TagsDialog node={node} onClose={() => undefined} onToast={toast} onSaved={onSaved} />);
    // Two quick removals: 甲 (its save fails later) and 乙 (its save fails too).
    fireEvent.click(screen.getByRole('button', { name: '甲 ×' }));
    await waitFor(() => expect(saves).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '乙 ×' }));
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(saves.map((s) => s.body.tags)).toEqual([['乙', '丙'], ['丙']]);
    await act(async () => saves[0].answer.resolve('fail'));
    // An older failure restores nothing.
    expect(chips()).toEqual(['丙 ×']);
    await act(async () => saves[1].answer.resolve('fail'));
    // The newest failed: back to what the service holds, never the unsaved ['乙', '丙'].
    expect(chips()).toEqual(['甲 ×', '乙 ×', '丙 ×']);
    expect(toast).toHaveBeenCalledWith('保存不了', 'err');
    expect(onSaved).not.toHaveBeenCalled();
  });

  it('offers a newly created name among the user’s tags only once its save went through', async () => {
    let refuse = true;
    fakeService({
      'GET /me/tags': ok({ list: [] }),
      'GET /nodes/7': ok(fileNode('7', 'a.txt', { tags: [] })),
      'POST /nodes/7/tags': (c) => (refuse ? fail(500, 10900, '保存不了') : ok({ ...fileNode('7', 'a.txt'), tags: (c.body as { tags: string[] }).tags })),
    });
    const toast = vi.fn();
    render(<TagsDialog node={fileNode('7', 'a.txt', { tags: [] })} onClose={() => undefined} onToast={toast} onSaved={() => undefined} />);
    const create = async (name: string) => {
      fireEvent.click(screen.getByRole('button', { name: '新增标签' }));
      fireEvent.change(screen.getByLabelText('标签文字'), { target: { value: name } });
      fireEvent.click(screen.getByRole('button', { name: '添加' }));
    };
    await create('从未保存');
    await waitFor(() => expect(toast).toHaveBeenCalledWith('保存不了', 'err'));
    await waitFor(() => expect(chips()).toEqual([]));
    expect(screen.queryByRole('button', { name: '选择标签' })).toBeNull();

    refuse = false;
    await create('保存过');
    await waitFor(() => expect(chips()).toEqual(['保存过 ×']));
    fireEvent.click(screen.getByRole('button', { name: '保存过 ×' }));
    await waitFor(() => expect(chips()).toEqual([]));
    fireEvent.click(await screen.findByRole('button', { name: '选择标签' }));
    expect(screen.getByRole('button', { name: '保存过' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '从未保存' })).toBeNull();
  });

  it('reads the item again on opening: a tag deleted elsewhere is neither shown nor sent back', async () => {
    const stale = fileNode('7', 'a.txt', { tags: ['季度', '临时'] });
    const service = fakeService({
      'GET /me/tags': ok({ list: [{ name: '季度', color: '#2B6FFF' }] }),
      'GET /nodes/7': ok({ ...stale, tags: ['季度'] }),
      'POST /nodes/7/tags': (c) => ok({ ...stale, tags: (c.body as { tags: string[] }).tags }),
    });
    render(<TagsDialog node={stale} onClose={() => undefined} onToast={vi.fn()} onSaved={() => undefined} />);
    await waitFor(() => expect(chips()).toEqual(['季度 ×']));
    fireEvent.click(screen.getByRole('button', { name: '季度 ×' }));
    await waitFor(() => expect(service.calls.filter((c) => c.path === '/nodes/7/tags')).toHaveLength(1));
    expect(service.calls.find((c) => c.path === '/nodes/7/tags')?.body).toMatchObject({ tags: [] });
  });

  it('refuses a 21st tag and a name over 32 characters without a request; 32 Chinese characters pass', async () => {
    const twenty = Array.from({ length: 20 }, (_, i) => `t${i}`);
    const service = fakeService({ 'GET /me/tags': ok({ list: [] }), 'POST /nodes/7/tags': (c) => ok({ ...fileNode('7', 'a'), tags: (c.body as { tags: string[] }).tags }) });
    const toast = vi.fn();
    const { unmount } = render(<TagsDialog node={fileNode('7', 'a.txt', { tags: twenty })} onClose={() => undefined} onToast={toast} onSaved={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: '新增标签' }));
    fireEvent.change(screen.getByLabelText('标签文字'), { target: { value: '第二十一' } });
    fireEvent.click(screen.getByRole('button', { name: '添加' }));
    expect(toast).toHaveBeenCalledWith('最多 20 个标签', 'warn');
    unmount();

    render(<TagsDialog node={fileNode('7', 'a.txt', { tags: [] })} onClose={() => undefined} onToast={toast} onSaved={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: '新增标签' }));
    fireEvent.change(screen.getByLabelText('标签文字'), { target: { value: '字'.repeat(33) } });
    expect(screen.getByText('单个标签不超过 32 个字')).toBeTruthy();
    expect((screen.getByRole('button', { name: '添加' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('标签文字'), { target: { value: ` ${'字'.repeat(32)} ` } });
    fireEvent.click(screen.getByRole('button', { name: '添加' }));
    await waitFor(() => expect(service.calls.filter((c) => c.path === '/nodes/7/tags')).toHaveLength(1));
    expect(service.calls.find((c) => c.path === '/nodes/7/tags')?.body).toMatchObject({ tags: ['字'.repeat(32)], colors: { ['字'.repeat(32)]: '#2B6FFF' } });
  });

  it('CreateTagDialog warns about an existing name without a request', () => {
    const service = fakeService({});
    const toast = vi.fn();
    render(<CreateTagDialog existing={['重要']} onClose={() => undefined} onCreated={() => undefined} onToast={toast} />);
    fireEvent.change(screen.getByLabelText('标签文字'), { target: { value: '重要' } });
    fireEvent.click(screen.getByRole('button', { name: '创建' }));
    expect(toast).toHaveBeenCalledWith('标签已存在', 'warn');
    expect(service.calls).toHaveLength(0);
  });
});

describe('TrashView', () => {
  const five = ['a', 'b', 'c', 'd', 'e'].map((n, i) => fileNode(String(i + 1), `${n}.txt`));

  function renderTrash(routes: Parameters<typeof fakeService>[0]) {
    const toast = vi.fn();
    let pending: PendingConfirm | null = null;
    const service = fakeService({ 'GET /trash': ok({ list: five, total: 5 }), ...routes });
    render(<TrashView onToast={toast} onConfirm={(p) => (pending = p)} />);
    return { toast, service, confirm: () => pending!.action() };
  }

  it('restores five selected rows one after another; two failures make one toast and stay selected', async () => {
    let running = 0;
    const restore = (fails: boolean) => async () => {
      running += 1;
      expect(running).toBe(1);
      await Promise.resolve();
      running -= 1;
      return fails ? fail(409, 10510, '名称冲突') : ok(null);
    };
    const { toast } = renderTrash({
      'POST /nodes/1/restore': restore(false),
      'POST /nodes/2/restore': restore(true),
      'POST /nodes/3/restore': restore(false),
      'POST /nodes/4/restore': restore(true),
      'POST /nodes/5/restore': restore(false),
    });
    await screen.findByText('a.txt');
    for (const box of screen.getAllByRole('checkbox').slice(1)) fireEvent.click(box);
    fireEvent.click(screen.getByRole('button', { name: '恢复选中 (5)' }));
    await waitFor(() => expect(toast).toHaveBeenCalled());
    expect(toast.mock.calls).toEqual([['「b.txt」名称冲突；「d.txt」名称冲突', 'err']]);
    expect(screen.queryByText('a.txt')).toBeNull();
    expect(screen.getByText('b.txt')).toBeTruthy();
    expect(screen.getByRole('button', { name: '恢复选中 (2)' })).toBeTruthy();
  });

  it.each([
    ['done at once', { task_id: 'k', status: 'done' }, [], [['回收站已清空', 'ok']]],
    ['failed', { task_id: 'k', status: 'failed', error_message: '清空失败了' }, [], [['清空失败了', 'err']]],
    ['still running, then done', { task_id: 'k', status: 'in_progress' }, [{ task_id: 'k', status: 'done' }], [['回收站正在清空，完成后会自动刷新', 'warn'], ['回收站已清空', 'ok']]],
  ])('emptying: a task %s', async (_name, task, later, toasts) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { toast, confirm } = renderTrash({ 'POST /trash/empty': ok(task), 'GET /tasks': ok({ list: later }) });
    await screen.findByText('a.txt');
    fireEvent.click(screen.getByRole('button', { name: '清空回收站' }));
    const done = confirm();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1100);
      await done;
    });
    expect(toast.mock.calls).toEqual(toasts);
  });
});

describe('VersionsDialog', () => {
  const versions = [4, 3, 2, 1].map((no) => ({ no, size: 10 * no, mtime: '2024-01-01T00:00:00Z', creator_name: '李雷' }));

  it('without current_ver counts the listed versions plus one; a download-only user sees 下载 and the hint', async () => {
    fakeService({ 'GET /nodes/9/versions': ok({ list: versions }) });
    const node: Node = fileNode('9', 'demo.txt', { perm: 1 | 4 });
    render(<VersionsDialog node={node} onClose={() => undefined} onToast={() => undefined} onRestored={() => undefined} />);
    const drawer = await screen.findByRole('dialog', { name: '历史版本' });
    await within(drawer).findByText('v4');
    expect(within(drawer).getByText(/^v5 · /)).toBeTruthy();
    expect(within(drawer).getByText('当前权限不能恢复历史版本，可以下载某一版。')).toBeTruthy();
    expect(within(drawer).getAllByRole('button', { name: '下载' })).toHaveLength(4);
    expect(within(drawer).queryByRole('button', { name: '恢复' })).toBeNull();
  });

  it('restoring asks, reloads the list and reports the change', async () => {
    let list = versions.slice(0, 2);
    const service = fakeService({
      'GET /nodes/9/versions': () => ok({ list }),
      'POST /nodes/9/versions/3/restore': () => ((list = [{ no: 5, size: 1, mtime: '2024-01-02T00:00:00Z', creator_name: '' }, ...list]), ok(fileNode('9', 'demo.txt'))),
    });
    const onRestored = vi.fn();
    const toast = vi.fn();
    render(<VersionsDialog node={fileNode('9', 'demo.txt', { current_ver: 5 })} onClose={() => undefined} onToast={toast} onRestored={onRestored} />);
    const row = (await screen.findByText('v3')).closest('li') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: '恢复' }));
    const ask = await screen.findByRole('dialog', { name: '恢复版本 v3' });
    fireEvent.click(within(ask).getByRole('button', { name: '恢复' }));
    await waitFor(() => expect(onRestored).toHaveBeenCalled());
    expect(toast).toHaveBeenCalledWith('已恢复，当前内容已另存为一个新版本', 'ok');
    expect(await screen.findByText('v5')).toBeTruthy();
    expect(service.paths().filter((p) => p === 'GET /nodes/9/versions')).toHaveLength(2);
  });
});
