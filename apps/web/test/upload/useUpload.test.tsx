// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveUploadRecord, UploadEngine, type UploadApi } from '@harbex/core';
import { useUpload } from '../../src/app/upload/useUpload';

beforeEach(() => {
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
});
afterEach(cleanup);

// A service that already holds every content: each upload ends at init.
const instantApi = {
  init: vi.fn(async () => ({ instant: true, node_id: 'n1' })),
} as unknown as UploadApi;

describe('useUpload', () => {
  it('restores the signed-in user’s records and reports new nodes to the latest handler', async () => {
    await saveUploadRecord({ localId: '1-abcdef', userId: 'u1', parentId: '0', name: 'old.bin', size: 9, md5: 'x'.repeat(32), chunkSize: 8, uploadId: 'up1', loaded: 8, updatedAt: 1 });
    await saveUploadRecord({ localId: '2-abcdef', userId: 'u2', parentId: '0', name: 'other.bin', size: 9, md5: 'x'.repeat(32), chunkSize: 8, uploadId: 'up2', loaded: 8, updatedAt: 1 });
    const first = vi.fn();
    const second = vi.fn();
    const { result, rerender } = renderHook(({ onNode }) => useUpload('u1', onNode, () => new UploadEngine({ api: instantApi })), {
      initialProps: { onNode: first },
    });
    await waitFor(() => expect(result.current.tasks).toHaveLength(1));
    expect(result.current.tasks[0]).toMatchObject({ name: 'old.bin', status: 'paused', resumable: true });

    rerender({ onNode: second });
    await act(async () => {
      await result.current.start('7', [new File(['abc'], 'new.txt')]);
    });
    expect(result.current.tasks.map((t) => [t.name, t.status])).toEqual([
      ['old.bin', 'paused'],
      ['new.txt', 'instant'],
    ]);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('7');
  });

  it('reloads a folder once a burst of finished files, not once a file, the burst’s end included', async () => {
    const onNode = vi.fn();
    const { result } = renderHook(() => useUpload('u1', onNode, () => new UploadEngine({ api: instantApi })));
    const files = Array.from({ length: 40 }, (_, i) => new File([`内容 ${i}`], `f${i}.txt`));
    await act(async () => {
      await result.current.start('7', files);
    });
    expect(result.current.tasks.filter((t) => t.status === 'instant')).toHaveLength(40);
    expect(onNode.mock.calls).toEqual([['7']]);
    // The files after the first are said once more when the burst is over.
    await waitFor(() => expect(onNode.mock.calls).toEqual([['7'], ['7']]), { timeout: 5000 });
  });
});
