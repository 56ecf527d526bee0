// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The phone's transfers screen: its three filters, the actions each upload offers, and clearing
// what has finished on both sides.

import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { Task, UploadTask } from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { TransfersScreen } from '../../../src/mobile/pages/lists/TransfersScreen';
import { mobileApi, renderMobile } from '../../support/mobile';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const upload = (localId: string, name: string, status: UploadTask['status'], extra: Partial<UploadTask> = {}): UploadTask => ({
  localId,
  name,
  size: 100,
  loaded: status === 'done' ? 100 : 40,
  status,
  parentId: '0',
  resumable: true,
  ...extra,
});

const task = (id: string, type: string, status: string): Task => ({ task_id: id, type, status, total: 2, processed: 2 }) as unknown as Task;

const names = () => [...document.querySelectorAll('.m-transfer-name')].map((n) => n.textContent);
const rowOf = (name: string) => screen.getByText(name).closest('li') as HTMLElement;

it('filters uploads and tasks, offers pause, resume, retry and cancel by step, and clears what finished on both sides', async () => {
  const base = mobileApi();
  const uploads = {
    ...base.upload,
    tasks: [
      upload('u1', '进行中.bin', 'uploading'),
      upload('u2', '失败了.bin', 'failed', { error: '网络中断' }),
      upload('u3', '好了.bin', 'done'),
      upload('u4', 'invoice\u202Efdp.exe', 'done'),
      upload('u5', '计算.bin', 'hashing'),
      upload('u6', '停着.bin', 'paused'),
    ],
    holdsFile: vi.fn(() => true),
    resume: vi.fn(async () => ({ ok: true })),
  } as unknown as typeof base.upload;
  const transfers = {
    ...base.transfers,
    items: [task('t1', 'copy', TASK_STATUS.DONE), task('t2', 'pack', TASK_STATUS.DONE)],
    clearFinished: vi.fn(async () => 1),
  } as unknown as typeof base.transfers;
  renderMobile(<TransfersScreen onBack={() => undefined} />, { api: { upload: uploads, transfers } });

  // Packing is never started on a phone: its task is not listed. A name that would read backwards
  // shows what it holds.
  expect(names()).toHaveLength(7);
  expect(names()).toContain('invoice⟨U+202E⟩fdp.exe');
  expect(within(rowOf('失败了.bin')).getByText('网络中断')).toBeTruthy();
  fireEvent.click(screen.getByRole('radio', { name: '上传' }));
  expect(names()).toEqual(['进行中.bin', '失败了.bin', '好了.bin', 'invoice⟨U+202E⟩fdp.exe', '计算.bin', '停着.bin']);
  fireEvent.click(screen.getByRole('radio', { name: '其它' }));
  expect(names()).toHaveLength(1);
  fireEvent.click(screen.getByRole('radio', { name: '全部' }));

  // Each button is named after its row's file, so a screen reader tells the rows' buttons apart.
  const offered = (name: string) => within(rowOf(name)).queryAllByRole('button').map((b) => b.getAttribute('aria-label'));
  expect(offered('进行中.bin')).toEqual(['暂停 进行中.bin', '取消 进行中.bin']);
  expect(offered('计算.bin')).toEqual(['暂停 计算.bin', '取消 计算.bin']);
  expect(offered('停着.bin')).toEqual(['继续 停着.bin', '取消 停着.bin']);
  expect(offered('失败了.bin')).toEqual(['重试 失败了.bin']);
  expect(offered('好了.bin')).toEqual([]);

  fireEvent.click(within(rowOf('进行中.bin')).getByRole('button', { name: '暂停 进行中.bin' }));
  expect(uploads.pause).toHaveBeenCalledWith('u1');
  fireEvent.click(within(rowOf('计算.bin')).getByRole('button', { name: '取消 计算.bin' }));
  expect(uploads.cancel).toHaveBeenCalledWith('u5');
  fireEvent.click(within(rowOf('停着.bin')).getByRole('button', { name: '继续 停着.bin' }));
  await waitFor(() => expect(uploads.resume).toHaveBeenCalledWith('u6', undefined));
  fireEvent.click(within(rowOf('失败了.bin')).getByRole('button', { name: '重试 失败了.bin' }));
  await waitFor(() => expect(uploads.resume).toHaveBeenCalledWith('u2', undefined));

  fireEvent.click(screen.getByRole('button', { name: '清除已完成' }));
  await waitFor(() => expect(transfers.clearFinished).toHaveBeenCalledTimes(1));
  expect(uploads.clearFinished).toHaveBeenCalledTimes(1);
});

it('says so when the chosen filter has nothing', () => {
  renderMobile(<TransfersScreen onBack={() => undefined} />);
  expect(screen.getByText('没有传输任务')).toBeTruthy();
  expect(screen.queryByRole('button', { name: '清除已完成' })).toBeNull();
});
