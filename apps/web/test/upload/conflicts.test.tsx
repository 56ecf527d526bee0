// @vitest-environment jsdom
// Name conflicts: the overwrite rule, the lookup, the decision dialog, and the upload flow of the
// frame over the engine and the real fake cloud service.

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UploadEngine, type NameConflictHit } from '@harbex/core';
import { collectConflicts, overwriteAllowed, type ConflictChoice, type IncomingKind } from '../../src/app/upload/conflicts';
import { uploadPort } from '../../src/app/upload/port';
import { useNameConflict, type NameConflictHandle } from '../../src/pc/upload/useNameConflict';
import { runUploadFlow } from '../../src/app/upload/uploadFlow';
import { fetchSender, signedInCloud } from '../../../../packages/core/test/upload/cloud';

afterEach(cleanup);

const hit = (name: string, node_type: 1 | 2): NameConflictHit => ({ id: `n-${name}`, name, node_type, size: 2048, mtime: '2024-03-05T09:07:00Z' });
const choice = (incoming: IncomingKind, type: 1 | 2, name = 'x'): ConflictChoice => ({ name, where: '当前目录', incoming, existing: hit(name, type) });

describe('overwriteAllowed', () => {
  it.each([
    [[choice('file', 2)], true],
    [[choice('folder', 1)], true],
    [[choice('any', 1), choice('any', 2)], true],
    [[choice('file', 2), choice('file', 1)], false],
    [[choice('folder', 2)], false],
    [[], true],
  ])('%#', (choices, allowed) => {
    expect(overwriteAllowed(choices)).toBe(allowed);
  });
});

describe('collectConflicts', () => {
  it('asks nothing without items and gives one line per taken name', async () => {
    const api = { nameConflicts: vi.fn(async () => [hit('a.txt', 2)]) };
    expect(await collectConflicts('0', '当前目录', [], api)).toEqual([]);
    expect(api.nameConflicts).not.toHaveBeenCalled();
    const items = [
      { name: 'a.txt', kind: 'file' as const },
      { name: 'b.txt', kind: 'file' as const },
      { name: 'a.txt', kind: 'folder' as const },
    ];
    expect(await collectConflicts('7', 'sub', items, api)).toEqual([{ name: 'a.txt', where: 'sub', incoming: 'file', existing: hit('a.txt', 2) }]);
    expect(api.nameConflicts).toHaveBeenCalledWith('7', ['a.txt', 'b.txt', 'a.txt']);
  });
});

let handle: NameConflictHandle;
function Host() {
  const conflict = useNameConflict();
  useEffect(() => {
    handle = conflict;
  });
  return <>{conflict.dialog}</>;
}

describe('useNameConflict', () => {
  it('answers "rename" at once without conflicts and asks queued decisions one at a time', async () => {
    const { unmount } = render(<Host />);
    expect(await handle.choose([])).toBe('rename');
    expect(screen.queryByRole('dialog')).toBeNull();

    let first!: Promise<unknown>;
    let second!: Promise<unknown>;
    act(() => {
      first = handle.choose([{ ...choice('file', 2, 'a.txt'), where: '' }]);
      second = handle.choose([choice('file', 1, '文档')]);
    });
    expect(screen.getByText('a.txt').closest('b')).not.toBeNull();
    expect(screen.getByText('2 KB · 2024-03-05', { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '覆盖' }));
    expect(await first).toBe('overwrite');

    expect(screen.getByText('位置：当前目录 · 文件夹 · ', { exact: false })).toBeTruthy();
    expect((screen.getByRole('button', { name: '覆盖' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('同名项里有文件夹，或文件和文件夹重名，不能覆盖，请选名称 +1。')).toBeTruthy();
    let third!: Promise<unknown>;
    act(() => {
      third = handle.choose([choice('file', 2)]);
    });
    fireEvent.click(screen.getByRole('button', { name: '名称 +1' }));
    expect(await second).toBe('rename');
    unmount();
    expect(await third).toBeNull();
  });
});

describe('the upload flow over the engine', () => {
  const t = signedInCloud();
  beforeEach(() => {
    (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
  });

  async function flow(files: File[]) {
    render(<Host />);
    const engine = new UploadEngine({ api: t.upload, sendPart: fetchSender().send });
    await engine.restore('demo');
    const start = vi.spyOn(engine, 'start');
    const toasts: [string, string][] = [];
    const done = runUploadFlow(
      {
        port: uploadPort(engine, (c) => handle.choose(c), t.node),
        folderOnScreen: () => '0',
        onTeamsPage: () => false,
        reloadListing: async () => undefined,
        closeDialog: () => undefined,
        openDrawer: () => undefined,
        toast: (text, kind) => toasts.push([text, kind]),
      },
      { targetId: '0', picks: files.map((file) => ({ file, path: file.name })) },
    );
    return { engine, start, toasts, done };
  }

  it('cannot overwrite when a file meets a folder, and a cancel queues nothing', async () => {
    const { engine, start, toasts, done } = await flow([new File(['x'], '文档'), new File(['y'], 'new.txt')]);
    const cancel = await screen.findByRole('button', { name: '取消' });
    expect((screen.getByRole('button', { name: '覆盖' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(cancel);
    await act(() => done);
    expect(toasts).toEqual([['已取消上传', 'warn']]);
    expect(start).not.toHaveBeenCalled();
    expect(engine.getTasks()).toEqual([]);
    expect(await t.log('/upload')).toEqual([]);
  });

  it('overwrites a file of the same name as a new version when chosen', async () => {
    const { toasts, done } = await flow([new File(['新的内容'], '欢迎使用汀岚云盘.txt')]);
    fireEvent.click(await screen.findByRole('button', { name: '覆盖' }));
    await act(() => done);
    expect(toasts).toEqual([['已上传 1 个文件', 'ok']]);
    const { list } = await t.control<{ list: { path: string; versions: number; size: number }[] }>('GET', '/tree?email=demo@harbex.test');
    const welcome = list.filter((n) => n.path === '/欢迎使用汀岚云盘.txt');
    expect(welcome).toEqual([expect.objectContaining({ versions: 1, size: new TextEncoder().encode('新的内容').length })]);
  });
});
