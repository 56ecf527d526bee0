// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeDownload, Task, UploadTask } from '@harbex/core';
import { activeTransferCount, buildTransferEntries } from '../../src/transfers/entries';
import { TransferDrawer } from '../../src/transfers/TransferDrawer';
import { TransfersView } from '../../src/transfers/TransfersView';
import { useTransfers, type TransferApis } from '../../src/transfers/useTransfers';
import { badgeText } from '../../src/nav';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const download = (extra: Partial<NativeDownload> = {}): NativeDownload => ({
  id: 'dl-1-1',
  name: '报表.zip',
  status: 'in_progress',
  receivedBytes: 0,
  totalBytes: -1,
  ...extra,
});

const upload = (extra: Partial<UploadTask> = {}): UploadTask => ({
  localId: 'u1',
  name: '方案.docx',
  size: 2048,
  loaded: 1024,
  status: 'uploading',
  parentId: '0',
  resumable: true,
  ...extra,
});

const task = (extra: Partial<Task> = {}): Task => ({
  task_id: 't1',
  type: 'pack',
  status: 'done',
  total: 3,
  processed: 3,
  created_at: new Date().toISOString(),
  ...extra,
});

const rowNames = () => screen.queryAllByRole('listitem').map((li) => li.querySelector('.tx-name')?.textContent);

describe('TransfersView', () => {
  it('shows the rows of each filter in order with their counts and clears only what the filter holds', () => {
    const handlers = { onClearUploads: vi.fn(), onClearDownloads: vi.fn(), onClearTasks: vi.fn() };
    render(
      <TransfersView
        downloads={[download({ status: 'done', totalBytes: 10, receivedBytes: 10 })]}
        uploads={[upload({ status: 'done', loaded: 2048 })]}
        server={[task(), task({ task_id: 't2', type: 'copy', status: 'in_progress', total: 0 })]}
        {...handlers}
      />,
    );
    const tab = (name: RegExp) => screen.getByRole('tab', { name });
    expect(tab(/全部/).textContent).toBe('全部4');
    expect(tab(/其它任务/).getAttribute('title')).toBe('创建副本、批量操作、清空回收站');
    expect(rowNames()).toEqual(['报表.zip', '方案.docx', '打包下载 · 3 项', '创建副本']);

    fireEvent.click(tab(/下载/));
    expect(rowNames()).toEqual(['报表.zip', '打包下载 · 3 项']);
    fireEvent.click(screen.getByRole('button', { name: '清除已完成的下载' }));
    expect(handlers.onClearDownloads).toHaveBeenCalledTimes(1);
    expect(handlers.onClearUploads).not.toHaveBeenCalled();
    expect(handlers.onClearTasks).not.toHaveBeenCalled();

    fireEvent.click(tab(/全部/));
    fireEvent.click(screen.getByRole('button', { name: '清除已完成' }));
    expect(handlers.onClearUploads).toHaveBeenCalledTimes(1);
    expect(handlers.onClearTasks).toHaveBeenCalledTimes(1);
  });

  it('offers no clear button when nothing finished, and tells an empty filter or the first load', () => {
    const { rerender } = render(<TransfersView downloads={[]} uploads={[upload()]} server={[]} />);
    expect(screen.queryByRole('button', { name: /清除/ })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: /其它任务/ }));
    expect(screen.getByText('没有创建副本、批量操作或清空回收站的任务')).toBeTruthy();
    rerender(<TransfersView downloads={[]} uploads={[]} server={[]} loading error="服务暂不可用" />);
    expect(screen.getByText('加载中…')).toBeTruthy();
    expect(screen.getByText('服务暂不可用')).toBeTruthy();
  });

  it('reads a download of unknown size as it goes', () => {
    const { rerender } = render(<TransfersView downloads={[download()]} uploads={[]} server={[]} />);
    expect(screen.getByText('准备下载')).toBeTruthy();
    expect(screen.getByText('下载中')).toBeTruthy();
    rerender(<TransfersView downloads={[download({ receivedBytes: 2048 })]} uploads={[]} server={[]} />);
    expect(screen.getByText('2 KB · 大小未知')).toBeTruthy();
    expect(screen.getByRole('progressbar', { name: /的进度$/ }).getAttribute('aria-valuenow')).toBe('0');
    rerender(<TransfersView downloads={[download({ status: 'failed' })]} uploads={[]} server={[]} />);
    expect(screen.getByText('下载失败')).toBeTruthy();
  });

  it('shows a failed download with its reason and no size, in the page and in the drawer', () => {
    // The service's error page came in place of the file: its 47 bytes are no size of it.
    const failed = download({ status: 'failed', receivedBytes: 47, totalBytes: 47, error: '下载没有完成：云盘服务拒绝了这次下载（HTTP 500）' });
    const { unmount } = render(<TransfersView downloads={[failed]} uploads={[]} server={[]} />);
    const row = screen.getByRole('listitem');
    expect(within(row).getByText(failed.error!)).toBeTruthy();
    expect(row.textContent).not.toMatch(/47|B \//);
    unmount();
    render(<TransferDrawer open onClose={() => undefined} entries={buildTransferEntries([failed], [], [])} />);
    const entry = screen.getByRole('listitem');
    expect(within(entry).getByTitle(failed.error!)).toBeTruthy();
    expect(entry.textContent).not.toMatch(/47/);
  });

  it('lets uploads pause, continue, retry once failed and cancel until finished, and shows their state and speed', () => {
    const onPauseUpload = vi.fn();
    const onResumeUpload = vi.fn();
    const onCancelUpload = vi.fn();
    render(
      <TransfersView
        downloads={[]}
        uploads={[upload(), upload({ localId: 'u2', name: 'b.bin', status: 'paused', error: '发送失败，可继续' }), upload({ localId: 'u3', name: 'c.bin', status: 'expired', error: '上传已超过 24 小时，请重新上传' })]}
        server={[]}
        onPauseUpload={onPauseUpload}
        onResumeUpload={onResumeUpload}
        onCancelUpload={onCancelUpload}
      />,
    );
    const [running, paused, expired] = screen.getAllByRole('listitem');
    expect(within(running).getByText('上传中')).toBeTruthy();
    expect(within(running).getByText('50%')).toBeTruthy();
    expect(within(running).getByText('计算中')).toBeTruthy();
    fireEvent.click(within(running).getByRole('button', { name: '暂停' }));
    expect(onPauseUpload).toHaveBeenCalledWith('u1');
    expect(within(paused).queryByText('50%')).toBeNull();
    expect(within(paused).getByText('发送失败，可继续')).toBeTruthy();
    fireEvent.click(within(paused).getByRole('button', { name: '继续' }));
    expect(onResumeUpload).toHaveBeenCalledWith('u2');
    fireEvent.click(within(paused).getByRole('button', { name: '取消' }));
    expect(onCancelUpload).toHaveBeenCalledWith('u2');
    expect(within(expired).getByText('已过期')).toBeTruthy();
    expect(within(expired).getAllByRole('button').map((x) => x.textContent)).toEqual(['重试']);
    fireEvent.click(within(expired).getByRole('button', { name: '重试' }));
    expect(onResumeUpload).toHaveBeenCalledWith('u3');
  });

  it('counts a file being hashed by the bytes read so far, so a large one never reads 0 B for minutes', () => {
    render(<TransfersView downloads={[]} uploads={[upload({ status: 'hashing', size: 4096, loaded: 0, hashed: 1024 })]} server={[]} />);
    const row = screen.getByRole('listitem');
    expect(within(row).getByText('1 KB / 4 KB')).toBeTruthy();
    expect(within(row).getByText('25%')).toBeTruthy();
  });

  it('offers a finished pack for download and its record for removal, not while removing', () => {
    const onDownloadPack = vi.fn();
    const onRemoveTask = vi.fn();
    const { rerender } = render(
      <TransfersView downloads={[]} uploads={[]} server={[task(), task({ task_id: 't3', type: 'batch', status: 'failed' })]} onDownloadPack={onDownloadPack} onRemoveTask={onRemoveTask} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '下载压缩包' }));
    expect(onDownloadPack).toHaveBeenCalledWith('t1');
    expect(screen.getByText('任务失败')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: '删除记录' })).toHaveLength(2);
    rerender(<TransfersView downloads={[]} uploads={[]} server={[task()]} onRemoveTask={onRemoveTask} removing />);
    expect((screen.getByRole('button', { name: '删除记录' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('TransferDrawer', () => {
  it('draws nothing while closed and closes from its mask', () => {
    const onClose = vi.fn();
    const { rerender } = render(<TransferDrawer open={false} onClose={onClose} entries={[]} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(<TransferDrawer open onClose={onClose} entries={[]} />);
    expect(screen.getByText('暂无传输任务')).toBeTruthy();
    const mask = document.querySelector('.tx-drawer-mask') as Element;
    fireEvent.mouseDown(mask);
    fireEvent.click(mask);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByRole('dialog', { name: '传输中心' }), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('shows downloads of unknown size, uploads with their actions and failures with their message', () => {
    const onPauseUpload = vi.fn();
    const onResumeUpload = vi.fn();
    const onCancelUpload = vi.fn();
    const entries = buildTransferEntries(
      [download(), download({ id: 'dl-1-2', name: 'x.iso', receivedBytes: 1024 })],
      [
        upload({ speedBps: 2048 }),
        upload({ localId: 'u2', name: 'done.bin', status: 'instant', loaded: 2048 }),
        upload({ localId: 'u3', name: 'stuck.bin', status: 'failed', error: '读取本地文件没有响应' }),
      ],
      [task({ task_id: 't9', type: 'trash_empty', status: 'failed', error_message: '回收站正忙' })],
    );
    render(
      <TransferDrawer open onClose={() => undefined} entries={entries} onPauseUpload={onPauseUpload} onResumeUpload={onResumeUpload} onCancelUpload={onCancelUpload} />,
    );
    const [waiting, unknown, running, done, stuck, failed] = screen.getAllByRole('listitem');
    expect(within(waiting).getByText('准备下载')).toBeTruthy();
    expect(within(unknown).getByText('1 KB · 大小未知')).toBeTruthy();
    expect(within(unknown).getByText('大小未知')).toBeTruthy();
    expect(within(unknown).getByRole('progressbar', { name: 'x.iso 的进度' }).getAttribute('aria-valuenow')).toBe('0');
    expect(within(running).getByText('上传中')).toBeTruthy();
    expect(within(running).getByText('50%')).toBeTruthy();
    expect(within(running).getByText('2 KB/s')).toBeTruthy();
    fireEvent.click(within(running).getByRole('button', { name: '暂停' }));
    expect(onPauseUpload).toHaveBeenCalledWith('u1');
    fireEvent.click(within(running).getByRole('button', { name: '取消' }));
    expect(onCancelUpload).toHaveBeenCalledWith('u1');
    expect(within(done).getByText('2 KB')).toBeTruthy();
    expect(within(done).queryByRole('button')).toBeNull();
    expect(within(stuck).getByTitle('读取本地文件没有响应')).toBeTruthy();
    fireEvent.click(within(stuck).getByRole('button', { name: '重试' }));
    expect(onResumeUpload).toHaveBeenCalledWith('u3');
    expect(within(failed).getByText('清空回收站')).toBeTruthy();
    expect(within(failed).getByTitle('回收站正忙')).toBeTruthy();
  });

  it('counts active transfers for the badge', () => {
    const many = Array.from({ length: 100 }, (_, i) => task({ task_id: `t${i}`, status: i % 2 ? 'pending' : 'in_progress' }));
    expect(activeTransferCount([download(), download({ status: 'done' })], [upload(), upload({ status: 'queued' }), upload({ status: 'paused' })], [task()])).toBe(3);
    expect(badgeText(activeTransferCount([], [], many))).toBe('99+');
  });
});

function fakeApis(replies: (() => Promise<unknown>)[]) {
  const list = vi.fn(() => (replies.shift() ?? (() => Promise.resolve({ list: [] })))());
  const apis = {
    tasks: { list, remove: vi.fn(async () => ({ deleted: true })), clearFinished: vi.fn(async () => ({ deleted: 2 })) },
    download: { packStatus: vi.fn(async () => ({ task_id: 't1', type: 'pack', status: 'done' })) },
  } as unknown as TransferApis;
  return { apis, list };
}

describe('useTransfers', () => {
  it('sends no request after the first load while nothing is active, and polls every 3 s while something is', async () => {
    vi.useFakeTimers();
    const { apis, list } = fakeApis([
      async () => ({ list: [task()] }),
      async () => ({ list: [task({ task_id: 'p', status: 'in_progress' })] }),
      async () => ({ list: [task({ task_id: 'p', status: 'in_progress' })] }),
      async () => ({ list: [task({ task_id: 'p', status: 'done' })] }),
    ]);
    const { result } = renderHook(() => useTransfers(true, apis));
    expect(result.current.loading).toBe(true);
    await act(async () => undefined);
    expect(result.current.loading).toBe(false);
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(list).toHaveBeenCalledTimes(1);

    await act(() => result.current.refresh());
    expect(result.current.hasActive).toBe(true);
    await act(async () => vi.advanceTimersByTime(3000));
    expect(list).toHaveBeenCalledTimes(3);
    await act(async () => vi.advanceTimersByTime(3000));
    expect(result.current.items[0].status).toBe('done');
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(list).toHaveBeenCalledTimes(4);
  });

  it('keeps the list on a failed load, reads a reply without a list as empty, and removes locally', async () => {
    const { apis } = fakeApis([
      async () => ({ list: [task(), task({ task_id: 't2', status: 'in_progress' })] }),
      async () => Promise.reject(new Error('网络连接失败，请检查网络后重试')),
      async () => ({}),
    ]);
    const { result } = renderHook(() => useTransfers(true, apis));
    await act(async () => undefined);
    await act(() => result.current.refresh());
    expect(result.current.error).toBe('网络连接失败，请检查网络后重试');
    expect(result.current.items).toHaveLength(2);
    await act(() => result.current.remove('t1'));
    expect(result.current.items.map((t) => t.task_id)).toEqual(['t2']);
    await act(() => result.current.refresh());
    expect(result.current.items).toEqual([]);
    expect(result.current.error).toBeNull();
    await expect(result.current.downloadPack('t1')).rejects.toThrow('打包地址已失效，请重新打包');
  });

  it('clears finished tasks on the service and keeps the active ones', async () => {
    const { apis } = fakeApis([async () => ({ list: [task(), task({ task_id: 't2', status: 'pending' })] })]);
    const { result } = renderHook(() => useTransfers(true, apis));
    await act(async () => undefined);
    let deleted = 0;
    await act(async () => {
      deleted = await result.current.clearFinished();
    });
    expect(deleted).toBe(2);
    expect(result.current.items.map((t) => t.task_id)).toEqual(['t2']);
    expect(result.current.busy).toBe(false);
  });
});
