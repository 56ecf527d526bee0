import { describe, expect, it } from 'vitest';
import type { Node } from '@harbex/core';
import {
  canComment,
  canPreviewNode,
  canTrash,
  collabAvatars,
  collabFlag,
  editMarkText,
  folderCanWrite,
  homePreviewChoices,
  homePreviewCount,
  initialOf,
  inkOn,
  rowMeta,
  rowTags,
  statusMarks,
  uploadBlocked,
} from '../../../src/mobile/ui';

const node = (extra: Partial<Node> = {}): Node => ({ id: '9', name: 'a.docx', node_type: 2, size: 2048, perm: 31, mtime: '2024-01-01T00:00:00Z', ...extra });
const NOW = Date.parse('2024-01-01T00:00:30Z');

describe('node rules', () => {
  it.each([
    ['#E8B931', '#1f2329'],
    ['#2B6FFF', '#ffffff'],
    ['red', '#1f2329'],
    ['  #2b6fff ', '#ffffff'],
    ['#FFF', '#1f2329'],
  ])('inkOn(%j) is %s', (color, ink) => {
    expect(inkOn(color)).toBe(ink);
  });

  it.each([
    [13, 7],
    [4.5, 7],
    [undefined, 7],
    ['5', 7],
    [4, 4],
    [12, 12],
  ])('homePreviewCount(%j) is %i', (value, count) => {
    expect(homePreviewCount(value)).toBe(count);
  });

  it('offers 4 to 12 preview rows', () => {
    expect(homePreviewChoices()).toEqual([4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  it.each([
    [{ used: 0, limit: 1024, status: 2 }, '账号已停用，当前不能上传'],
    [{ used: 0, limit: 0, status: 0 }, '个人额度尚未分配，当前不能上传。请联系管理员'],
    [{ used: 0, limit: 1024, status: 1 }, '个人额度尚未分配，当前不能上传。请联系管理员'],
    [{ used: 0, limit: 1024, status: 0 }, null],
  ] as const)('uploadBlocked for quota %j', (quota, text) => {
    expect(uploadBlocked({ quota })).toBe(text);
  });

  it('reads initials by code point and marks empty names', () => {
    expect(initialOf('  𠀋山 ')).toBe('𠀋');
    expect(initialOf('   ')).toBe('?');
    expect(initialOf(undefined)).toBe('?');
  });

  it('treats a pending folder permission as not writable', () => {
    expect(folderCanWrite(-1)).toBe(false);
    expect(folderCanWrite(8)).toBe(true);
    expect(folderCanWrite(4)).toBe(false);
  });

  it('lets comment with view or comment rights, trash by manage or own team node with edit', () => {
    expect(canComment({ perm: 1 })).toBe(true);
    expect(canComment({ perm: 2 })).toBe(true);
    expect(canComment({ perm: 4 })).toBe(false);
    expect(canTrash({ perm: 8, space_id: '5', creator_id: '1' }, '1')).toBe(true);
    expect(canTrash({ perm: 8, space_id: '0', creator_id: '1' }, '1')).toBe(false);
  });

  it.each([
    ['photo.png', true],
    ['report.docx', true],
    ['setup.exe', false],
    ['archive.zip', false],
  ])('canPreviewNode(%s) is %s', (name, can) => {
    expect(canPreviewNode(node({ name }))).toBe(can);
  });

  it('never previews a folder', () => {
    expect(canPreviewNode(node({ name: 'pics.png', node_type: 1 }))).toBe(false);
  });
});

describe('row texts', () => {
  it('shows three tags and counts the rest, never the collaboration word', () => {
    const { shown, more } = rowTags(node({ tags: ['协作', 'a', 'b', 'c', 'd'] }), { a: '#2B6FFF' });
    expect(shown.map((t) => t.name)).toEqual(['a', 'b', 'c']);
    expect(more).toBe(1);
    expect(shown[0]).toEqual({ name: 'a', background: '#2B6FFF', color: '#ffffff' });
    expect(shown[1].background).toBe('#E7EEF9');
  });

  it('words online editors with the total when more edit than are named', () => {
    expect(editMarkText(node({ editing: { names: ['甲', '乙', '丙'], extra: 2 } }))).toBe('甲、乙、丙 等 5 人 正在在线编辑');
    expect(editMarkText(node({ editing: { names: ['甲'], extra: 0 } }))).toBe('甲 正在在线编辑');
    expect(editMarkText(node({ editing: { names: [], extra: 3 } }))).toBeNull();
  });

  it('orders the status marks and tints the classification', () => {
    const marks = statusMarks(
      node({
        classification: 2,
        classification_color: '#F25555',
        edit_mode: 'exclusive',
        lock: { holder_name: '甲', expires_at: '' },
        followed: true,
        content_status: 'pending',
        editing: { names: ['乙'], extra: 0 },
      }),
    );
    expect(marks.map((m) => m.label)).toEqual(['密级：已标密', '甲 正在独占编辑', '已关注，变更会通知', '正在检查内容', '乙 正在在线编辑']);
    expect(marks[0].tint).toEqual({ color: '#F25555', background: '#F2555522' });
    expect(statusMarks(node({ edit_mode: 'exclusive', content_status: 'clean' })).map((m) => m.label)).toEqual(['独占编辑']);
  });

  it.each([
    ['another user started it', { collaborators: ['甲'], collab_by: '甲', perm: 15 }, false, '由甲发起 · 可编辑'],
    ['the viewer started it', { collaborators: ['甲'], perm: 31 }, false, '由我发起 · 可管理'],
    ['inherited and quiet', { collab_by: '甲', collab_inherited: true, perm: 5 }, true, null],
    ['inherited, not quiet', { collab_by: '甲', collab_inherited: true, perm: 5 }, false, '由甲发起 · 可下载'],
    ['no collaboration', {}, false, null],
  ] as [string, Partial<Node>, boolean, string | null][])('collaboration flag when %s', (_, extra, quiet, text) => {
    expect(collabFlag(node(extra), quiet)?.text ?? null).toBe(text);
  });

  it('shows three avatars and a plus, none for an inherited collaboration', () => {
    expect(collabAvatars(node({ collaborators: ['甲', ' ', '丙', '丁'] }))).toEqual({ initials: ['甲', '?', '丙'], more: true });
    expect(collabAvatars(node({ collaborators: ['甲'], collab_inherited: true })).initials).toEqual([]);
  });

  it.each([
    ['a personal file', node({ comment_count: 2 }), undefined, '2 KB · 刚刚 · 2 条评论', null],
    ['a personal folder', node({ node_type: 1, comment_count: 2 }), undefined, '刚刚', null],
    ['my team upload', node({ space_id: '5', creator_id: '1' }), undefined, '2 KB · 刚刚', '由我上传'],
    ['a team folder by another', node({ node_type: 1, space_id: '5', creator_id: '2', creator_name: '乙' }), undefined, '刚刚', '乙 创建'],
    ['a team file by an unknown', node({ space_id: '5', creator_id: '2' }), undefined, '2 KB · 刚刚', null],
    ['a given meta text', node({ space_id: '5', creator_id: '1' }), '来自分享', '来自分享', null],
  ] as const)('meta line of %s', (_, n, meta, text, uploader) => {
    const line = rowMeta(n, '1', meta, NOW);
    expect(line.text).toBe(text);
    expect(line.uploader?.text ?? null).toBe(uploader);
  });
});
