// What the pane offers for the nodes in hand: the selection bar's buttons, the action sheet's
// items in their order, and the sort button's words.

import type { NodeSort, SortOrder } from '@harbex/shared';
import { canChooseDownloadDirectory, officeEditKind, officeEditLabel, type Node } from '@harbex/core';
import { canComment, canDownload, canEdit, canManage, canPreviewNode, canTrash, isCollabFile, isFolder } from '../../ui';

export interface SelectionBar {
  move: boolean;
  trash: boolean;
  more: boolean;
}

/** The bar shows when every checked node may go to the trash or exactly one is checked. */
export function selectionBar(checked: readonly Node[], viewerId: string | null | undefined): SelectionBar | null {
  if (checked.length === 0) return null;
  const trash = checked.every((n) => canTrash(n, viewerId));
  const more = checked.length === 1;
  if (!trash && !more) return null;
  return { move: checked.every(canManage), trash, more };
}

export type NodeAction =
  | 'open'
  | 'preview'
  | 'download'
  | 'star'
  | 'follow'
  | 'share'
  | 'rename'
  | 'send'
  | 'edit'
  | 'versions'
  | 'tags'
  | 'collab'
  | 'comments'
  | 'copy'
  | 'trash';

export interface SheetItem {
  key: NodeAction;
  label: string;
  hint?: string;
  danger?: boolean;
}

export interface SheetContext {
  viewerId: string | null | undefined;
  variant: 'personal' | 'team';
  /** The host has a chat chooser. */
  canSend: boolean;
  /** The IM bridge can choose a download folder. */
  canChooseFolder?: boolean;
}

export function nodeSheetItems(node: Node, ctx: SheetContext): SheetItem[] {
  const folder = isFolder(node);
  const items: SheetItem[] = [];
  const add = (on: boolean, item: SheetItem) => {
    if (on) items.push(item);
  };
  const chooseFolder = ctx.canChooseFolder ?? canChooseDownloadDirectory();
  const edit = officeEditKind(node);
  const comments = node.comment_count ?? 0;
  add(folder, { key: 'open', label: '打开' });
  add(canPreviewNode(node), { key: 'preview', label: '打开预览' });
  add(!folder && canDownload(node) && chooseFolder, { key: 'download', label: '下载' });
  add(true, { key: 'star', label: node.starred ? '取消收藏' : '收藏' });
  add(true, { key: 'follow', label: node.followed ? '取消关注' : '关注', hint: '变更提醒，不是收藏' });
  add(canManage(node), { key: 'share', label: '分享', hint: '链接 · 权限 · 有效期' });
  add(canEdit(node), { key: 'rename', label: '重命名' });
  add(!folder && ctx.canSend, { key: 'send', label: '发送到会话', hint: '发给 IM 联系人/群' });
  add(edit !== null, { key: 'edit', label: edit ? officeEditLabel(edit) : '' });
  add(!folder, { key: 'versions', label: '历史版本' });
  add(true, { key: 'tags', label: '标签' });
  add(canManage(node) && node.collab_inherited !== true, { key: 'collab', label: '协作者' });
  add(!folder && canComment(node) && (ctx.variant === 'team' || isCollabFile(node) || comments > 0), {
    key: 'comments',
    label: comments > 0 ? `评论 ${comments}` : '评论',
  });
  add(canDownload(node), { key: 'copy', label: '创建副本' });
  add(canTrash(node, ctx.viewerId), { key: 'trash', label: '删除', hint: '移入回收站', danger: true });
  return items;
}

const SORT_WORD: Partial<Record<NodeSort, string>> = { name: '名称', size: '大小', mtime: '时间' };

export function sortLabel(sort: NodeSort, order: SortOrder): string {
  return `排序 · ${SORT_WORD[sort] ?? '名称'}${order === 'asc' ? ' ↑' : ' ↓'}`;
}

export const SORT_CHOICES: readonly { key: NodeSort; label: string }[] = [
  { key: 'name', label: '名称' },
  { key: 'size', label: '大小' },
  { key: 'mtime', label: '修改时间' },
];
