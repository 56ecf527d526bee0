import { describe, expect, it, vi } from 'vitest';
import { moreEntries, rowIcons, type RowActionContext } from '../src/filelist/rowActions';
import type { FileNode } from '../src/types';
import { file, folder } from './fixtures';

const fn = () => vi.fn();
type FilesContext = Extract<RowActionContext<FileNode>, { variant: 'files' }>;
function everything(): FilesContext {
  return {
    variant: 'files',
    classEnabled: true,
    actions: {
      onDownload: fn(),
      onRename: fn(),
      onTrash: fn(),
      onToggleStar: fn(),
      onShare: fn(),
      onVersions: fn(),
      onOfficeEdit: fn(),
      onCopy: fn(),
      onTags: fn(),
      onLocate: fn(),
      onCollaborators: fn(),
      onSendToChat: fn(),
      onControl: fn(),
    },
  };
}
function trash(): RowActionContext<FileNode> {
  return { variant: 'trash', actions: { onDownload: fn(), onRestore: fn(), onPurge: fn() } };
}
const keys = (n: FileNode, c: RowActionContext<FileNode>) => moreEntries(n, c).map((i) => i.key);
const labels = (n: FileNode, c: RowActionContext<FileNode>) => moreEntries(n, c).map((i) => i.label);

describe('the "更多" entries', () => {
  it('come in their fixed order with every action and right given', () => {
    const team = file('f', '方案.docx', { space_id: '77' });
    expect(keys(team, everything())).toEqual([
      'star', 'rename', 'share', 'send-chat', 'follow', 'urge', 'class', 'office-edit', 'versions', 'locate', 'tags', 'collab', 'copy',
    ]);
    expect(labels(team, everything())).toContain('协同编辑');
  });

  it('name the opposite state for starred and followed nodes, and the solo editing label', () => {
    const n = file('f', 'a.docx', { starred: true, followed: true });
    const l = labels(n, everything());
    expect(l.slice(0, 1)).toEqual(['取消收藏']);
    expect(l).toContain('取消关注');
    expect(l).toContain('在线编辑');
  });

  it('drop what the rights do not allow', () => {
    const viewOnly = file('f', 'a.docx', { perm: 1 | 2 });
    expect(keys(viewOnly, everything())).toEqual(['star', 'send-chat', 'follow', 'versions', 'locate', 'tags']);
    const downloadOnly = file('f', 'a.docx', { perm: 1 | 4 });
    expect(keys(downloadOnly, everything())).toContain('copy');
  });

  it('offer file-only entries for files only, and no urge for a personal unshared file', () => {
    expect(keys(folder('d', '资料'), everything())).toEqual(['star', 'rename', 'share', 'follow', 'locate', 'tags', 'collab', 'copy']);
    expect(keys(file('f', 'a.pdf'), everything())).not.toContain('urge');
    expect(keys(file('f', 'a.pdf', { collab_by: '张三' }), everything())).toContain('urge');
    expect(keys(file('f', 'a.pdf', { collab_inherited: true }), everything())).toContain('urge');
    expect(keys(file('f', 'a.pdf', { space_id: '0' }), everything())).not.toContain('urge');
  });

  it('hide the collaborator entry for inherited collaboration and the class entry unless enabled', () => {
    const n = file('f', 'a.pdf', { collab_inherited: true });
    expect(keys(n, everything())).not.toContain('collab');
    expect(keys(n, { ...everything(), classEnabled: false })).not.toContain('class');
  });

  it('offer nothing the caller did not give', () => {
    expect(keys(file('f', 'a.docx'), { variant: 'files', actions: {} })).toEqual([]);
    expect(keys(file('f', 'a.docx'), { variant: 'files', actions: { onControl: fn() } })).toEqual(['follow']);
  });

  it('leave the trash with no entries at all', () => {
    expect(keys(file('f', 'a.docx'), trash())).toEqual([]);
  });

  it('run the control actions with their names', () => {
    const c = everything();
    const n = file('f', 'a.pdf', { space_id: '9' });
    for (const it of moreEntries(n, c)) if (['follow', 'urge', 'class'].includes(it.key)) it.onSelect();
    expect((c.actions.onControl as ReturnType<typeof vi.fn>).mock.calls.map((x) => x[0])).toEqual(['follow', 'urge', 'class']);
  });
});

describe('row icons', () => {
  it('are download and delete in the files variant, download, restore and purge in the trash', () => {
    const n = file('f', 'a.pdf');
    expect(rowIcons(n, everything()).map((i) => i.label)).toEqual(['下载', '删除']);
    expect(rowIcons(n, trash()).map((i) => i.label)).toEqual(['下载', '恢复', '彻底删除']);
  });

  it('follow the download right and the trash rule', () => {
    expect(rowIcons(file('f', 'a', { perm: 1 }), everything())).toEqual([]);
    const created = file('f', 'a', { perm: 1 | 4 | 8, space_id: '5', creator_id: 'u1' });
    expect(rowIcons(created, everything()).map((i) => i.key)).toEqual(['download']);
    expect(rowIcons(created, { ...everything(), viewerId: 'u1' }).map((i) => i.key)).toEqual(['download', 'trash']);
    expect(rowIcons(created, { ...everything(), viewerId: 'u2' }).map((i) => i.key)).toEqual(['download']);
    expect(rowIcons({ ...created, space_id: '0' }, { ...everything(), viewerId: 'u1' }).map((i) => i.key)).toEqual(['download']);
  });
});
