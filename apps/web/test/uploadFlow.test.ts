import { describe, expect, it, vi } from 'vitest';
import type { UploadPick } from '@harbex/core';
import { runUploadFlow, type UploadFlowEnv, type UploadPort } from '../src/app/upload/uploadFlow';

const file = (name: string) => new File(['x'], name);
const picks = (...names: string[]): UploadPick[] => names.map((n) => ({ file: file(n.split('/').pop()!), path: n }));

function env(port: Partial<UploadPort> = {}, extra: Partial<UploadFlowEnv> = {}) {
  const toasts: [string, string][] = [];
  const full: UploadPort = {
    nestUnder: (rel, list) => list.map((p) => ({ ...p, path: `${rel}/${p.path}` })),
    placeUploads: async (_root, list) => ({
      placed: list.filter((p) => p.file).map((p) => ({ file: p.file!, parentId: p.path.includes('/') ? '8' : '5', dir: p.path.includes('/') ? p.path.split('/')[0] : '' })),
      failed: [],
      folders: list.some((p) => p.path.includes('/')) ? 1 : 0,
    }),
    collectConflicts: async () => [],
    chooseStrategy: async () => 'rename',
    start: async (_parent, files) => ({ created: files.map((f) => f.name), failed: [] }),
    ...port,
  };
  const e: UploadFlowEnv = {
    port: full,
    folderOnScreen: () => '5',
    onTeamsPage: () => false,
    reloadListing: vi.fn(async () => undefined),
    closeDialog: vi.fn(),
    openDrawer: vi.fn(),
    toast: (text, kind) => toasts.push([text, kind]),
    ...extra,
  };
  return { e, toasts, port: full };
}

describe('upload flow', () => {
  it('uploads into the folder on screen and reloads it before and after', async () => {
    const { e, toasts } = env();
    await runUploadFlow(e, { targetId: '5', picks: picks('a.txt', 'b.txt') });
    expect(toasts).toEqual([['已上传 2 个文件', 'ok']]);
    expect(e.reloadListing).toHaveBeenCalledTimes(2);
    expect(e.closeDialog).toHaveBeenCalled();
  });

  it('asks once for the whole batch; a cancelled choice queues nothing', async () => {
    const start = vi.fn(async () => ({ created: [], failed: [] }));
    const collect = vi.fn(async (_p: string, where: string) => [{ where }]);
    const { e, toasts } = env({ collectConflicts: collect, chooseStrategy: async () => null, start });
    await runUploadFlow(e, { targetId: '5', picks: picks('a.txt', 'd/b.txt') });
    expect(collect.mock.calls.map((c) => c[1])).toEqual(['当前目录', 'd']);
    expect(start).not.toHaveBeenCalled();
    expect(toasts).toEqual([['已取消上传', 'warn']]);
  });

  it('a forced overwrite skips the question and says it synced; failures are joined and open the drawer', async () => {
    const collect = vi.fn(async () => []);
    const { e, toasts } = env({
      collectConflicts: collect,
      start: async (_p, files) => ({ created: [files[0].name], failed: files.slice(1).map((f) => ({ name: f.name, error: '发送失败' })) }),
    });
    await runUploadFlow(e, { targetId: '5', picks: picks('a.txt', 'b.txt', 'c.txt'), strategy: 'overwrite' });
    expect(collect).not.toHaveBeenCalled();
    expect(e.openDrawer).toHaveBeenCalled();
    expect(toasts).toEqual([
      ['「b.txt」发送失败；「c.txt」发送失败', 'err'],
      ['已同步到云端', 'ok'],
    ]);
  });

  it('a file-manager upload brings the window forward on failure, notifies, and acknowledges what went up', async () => {
    const calls: string[] = [];
    const { e } = env(
      { start: async (_p, files) => ({ created: [], failed: files.map((f) => ({ name: f.name, error: '配额不足' })) }) },
      {
        showWindow: async () => calls.push('show'),
        notify: async (body) => calls.push(`notify ${body}`),
        ackExplorerUpload: async () => calls.push('ack'),
        refreshSync: async () => calls.push('sync'),
      },
    );
    await runUploadFlow(e, { targetId: '5', picks: picks('a.txt'), fromExplorer: true, sources: ['/x/a.txt'] });
    expect(calls).toEqual(['show', 'notify 「a.txt」没有同步到云端']);

    const ok = env({}, { ackExplorerUpload: async (paths) => calls.push(`ack ${paths.join(',')}`), refreshSync: async () => calls.push('sync') });
    await runUploadFlow(ok.e, { targetId: '5', picks: picks('a.txt'), fromExplorer: true, sources: ['/x/a.txt'], relative: 'r' });
    expect(calls.slice(2)).toEqual(['ack /x/a.txt', 'sync']);
    expect(ok.toasts).toEqual([['已上传 1 个文件到当前文件夹', 'ok']]);
  });

  it.each<[string, { folders: number }, string]>([
    ['one folder', { folders: 1 }, '已创建文件夹'],
    ['three folders', { folders: 3 }, '已创建 3 个文件夹'],
  ])('only folders placed: %s', async (_, { folders }, text) => {
    const { e, toasts } = env({ placeUploads: async () => ({ placed: [], failed: [], folders }) });
    await runUploadFlow(e, { targetId: '0', picks: [{ file: null, path: 'x' }] });
    expect(toasts).toEqual([[text, 'ok']]);
  });
});
