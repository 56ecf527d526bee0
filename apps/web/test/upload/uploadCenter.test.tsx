// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The frame's upload flow reads the folder on screen and the page the user is on when it needs
// them, not as they were when the upload started, and rereads the quota once files went up.

import { act, cleanup, renderHook } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UploadEngine, type UploadApi } from '@harbex/core';
import { useUploadCenter, type UploadCenterInputs } from '../../src/app/upload/useUploadCenter';
import { fakeService, ok } from '../support/service';

beforeEach(() => {
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function held() {
  const waiting: (() => void)[] = [];
  const api = {
    init: vi.fn(() => new Promise((resolve) => waiting.push(() => resolve({ instant: true, node_id: 'n1' })))),
  } as unknown as UploadApi;
  return { engine: () => new UploadEngine({ api }), release: () => waiting.splice(0).forEach((go) => go()), waiting };
}

describe('upload center', () => {
  it('takes the page and folder of the moment the upload ends', async () => {
    fakeService({ 'POST /nodes/conflicts': ok({ list: [] }) });
    const { engine, release, waiting } = held();
    const toast = vi.fn();
    const reloadFolder = vi.fn(async () => undefined);
    const onUploaded = vi.fn();
    const base: UploadCenterInputs = {
      userId: '1',
      folderId: '0',
      reloadFolder,
      onTeamsPage: true,
      chooseStrategy: async () => 'rename',
      openDrawer: vi.fn(),
      toast,
      onUploaded,
      shell: () => null,
      engine,
    };
    const { result, rerender } = renderHook((inputs: UploadCenterInputs) => useUploadCenter(inputs), { initialProps: base });

    let running: Promise<void> | undefined;
    act(() => {
      running = result.current.run({ targetId: '0', picks: [{ file: new File(['x'], 'a.txt'), path: 'a.txt' }] });
    });
    await act(async () => {
      await vi.waitFor(() => expect(waiting).toHaveLength(1));
    });
    // The user leaves the teams page for a folder of "我的文件" while the file goes up.
    rerender({ ...base, onTeamsPage: false, folderId: '42' });
    reloadFolder.mockClear();
    await act(async () => {
      release();
      await running;
    });

    expect(toast).toHaveBeenCalledWith('已上传 1 个文件', 'ok');
    // The target is no longer on screen: the listing of folder 42 is not reloaded for it.
    expect(reloadFolder).not.toHaveBeenCalled();
    expect(onUploaded).toHaveBeenCalled();
  });
});
