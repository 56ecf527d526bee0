import { describe, expect, it, vi } from 'vitest';
import type { ExplorerUpload } from '@harbex/core';
import { createExplorerDrain, isSilentShellFailure, targetOfUpload, type DrainHooks } from '../src/app/shell/explorerDrain';
import { dropTargetId, uploadTargetChain } from '../src/app/upload/uploadTargets';
import { OWNER_PERM } from '@harbex/core/files';

const entry = (name: string) => ({ token: `t-${name}`, name, size: 3, modified: 0, path: name, directory: false });
const batch = (i: number, extra: Partial<ExplorerUpload> = {}): ExplorerUpload => ({ parent_id: '7', entries: [entry(`f${i}.txt`)], ...extra });

function queue(items: (ExplorerUpload | null)[]) {
  const left = [...items];
  const uploads: unknown[] = [];
  const hooks: DrainHooks = {
    take: vi.fn(async () => left.shift() ?? null),
    openDialog: vi.fn(),
    upload: vi.fn(async (args) => {
      uploads.push(args);
    }),
    showError: vi.fn(),
  };
  return { hooks, uploads, left };
}

describe('explorer upload drain', () => {
  it('drains 25 queued batches as 20, then the rest on the next announcement', async () => {
    const q = queue(Array.from({ length: 25 }, (_, i) => batch(i)));
    const drain = createExplorerDrain(() => q.hooks);
    await drain.announce();
    expect(q.uploads).toHaveLength(20);
    expect(q.left).toHaveLength(5);
    await drain.announce();
    expect(q.uploads).toHaveLength(25);
    // The sixth take of the second drain found the queue empty.
    expect(q.hooks.take).toHaveBeenCalledTimes(26);
  });

  it('an announcement while a drain runs starts no second drain', async () => {
    let release!: () => void;
    const q = queue([batch(1), batch(2)]);
    q.hooks.upload = vi.fn(() => new Promise<void>((r) => (release = r)));
    const drain = createExplorerDrain(() => q.hooks);
    const first = drain.announce();
    await vi.waitFor(() => expect(q.hooks.upload).toHaveBeenCalledTimes(1));
    await drain.announce();
    expect(q.hooks.take).toHaveBeenCalledTimes(1);
    release();
    await vi.waitFor(() => expect(q.hooks.upload).toHaveBeenCalledTimes(2));
    release();
    await first;
    expect(q.hooks.take).toHaveBeenCalledTimes(3);
  });

  it('opens the dialog for a batch that asks to choose, uploads nothing for it and goes on', async () => {
    const q = queue([batch(1, { choose: true, parentId: '9', parentName: '周报' }), batch(2, { overwrite: true, relative: 'a/b', sources: ['/home/x'] })]);
    await createExplorerDrain(() => q.hooks).announce();
    expect(q.hooks.openDialog).toHaveBeenCalledWith({ id: '7', name: '周报' }, [expect.objectContaining({ path: 'f1.txt' })]);
    expect(q.uploads).toEqual([
      expect.objectContaining({ targetId: '7', fromExplorer: true, strategy: 'overwrite', relative: 'a/b', sources: ['/home/x'] }),
    ]);
  });

  it('skips batches without usable picks and stops at an empty one', async () => {
    const q = queue([batch(1, { entries: [{ ...entry('x'), path: '../x' }] }), { entries: [] }, batch(3)]);
    await createExplorerDrain(() => q.hooks).announce();
    expect(q.uploads).toHaveLength(0);
    expect(q.left).toHaveLength(1);
  });

  it.each([
    ['Command shell_take_explorer_upload not found', false],
    ['command SHELL_TAKE_EXPLORER_UPLOAD NOT FOUND', false],
    ['Command shell_take_explorer_upload not allowed by ACL', false],
    ['桌面壳未就绪', false],
    ['读取待上传队列失败：权限不足', true],
  ])('a failing take "%s" is shown: %s', async (message, shown) => {
    const q = queue([]);
    q.hooks.take = vi.fn(async () => {
      throw new Error(message);
    });
    await createExplorerDrain(() => q.hooks).announce();
    expect(isSilentShellFailure(message)).toBe(!shown);
    expect(q.hooks.showError).toHaveBeenCalledTimes(shown ? 1 : 0);
  });

  it('does nothing without the shell method or after the frame is gone', async () => {
    const q = queue([batch(1)]);
    const drain = createExplorerDrain(() => ({ ...q.hooks, take: undefined }));
    await drain.announce();
    const stopped = createExplorerDrain(() => q.hooks);
    stopped.stop();
    await stopped.announce();
    expect(q.hooks.take).not.toHaveBeenCalled();
  });

  it.each<[Partial<ExplorerUpload>, { id: string; name: string }]>([
    [{}, { id: '0', name: '我的文件' }],
    [{ parentId: '5' }, { id: '5', name: '当前目录' }],
    [{ parent_id: '6', parentId: '5', parentName: '旧', parent_name: '新' }, { id: '6', name: '新' }],
  ])('names the target of %j', (upload, target) => {
    expect(targetOfUpload({ entries: [], ...upload })).toEqual(target);
  });
});

describe('drop target', () => {
  const path = [
    { id: '0', name: '我的文件' },
    { id: '5', name: '文档' },
  ];
  it.each<[string, boolean, number, string]>([
    ['a writable folder being browsed', true, OWNER_PERM, '5'],
    ['a read-only folder', true, 1 | 2 | 4, '0'],
    ['rights not known yet', true, -1, '0'],
    ['while searching or on another page', false, OWNER_PERM, '0'],
  ])('%s', (_, browsingFiles, folderPerm, target) => {
    expect(dropTargetId({ browsingFiles, folderId: '5', folderPerm, path })).toBe(target);
  });

  it('opens the upload dialog on the current path with the known rights only on its last crumb', () => {
    expect(uploadTargetChain({ browsingFiles: true, folderId: '5', folderPerm: 8, path })).toEqual([
      { id: '0', name: '我的文件', perm: OWNER_PERM },
      { id: '5', name: '文档', perm: 8 },
    ]);
    expect(uploadTargetChain({ browsingFiles: true, folderId: '5', folderPerm: 1, path })).toEqual([{ id: '0', name: '我的文件', perm: OWNER_PERM }]);
  });
});
