// Which actions a row offers: the icons beside it and the "更多" entries, in their fixed order.
// Each list variant has its own set of actions, so the trash cannot be handed folder actions.
// An action the caller did not give, or that the node's rights do not allow, is left out.
import { officeEditKind, officeEditLabel } from '@harbex/core';
import { canTrashNode, hasPerm, PERM } from '@harbex/shared';
import { hasCollab, isFile, isTeamNode } from '../nodeRules';
import type { FileNode, MoreItem, ToastKind } from '../types';

export type ControlAction = 'follow' | 'urge' | 'class' | 'mode' | 'lock';

type NodeAction<N> = (node: N) => void;

/** The rows of the trash: nothing but opening, downloading, restoring and purging. */
export interface TrashRowActions<N extends FileNode> {
  onOpen?: NodeAction<N>;
  onDownload?: NodeAction<N>;
  onRestore?: NodeAction<N>;
  onPurge?: NodeAction<N>;
}

/** The rows of folders and of the flat lists (search, recent, starred, tags). */
export interface FileRowActions<N extends FileNode> {
  onOpen?: NodeAction<N>;
  onDownload?: NodeAction<N>;
  /** Renames through the caller's own dialog; inline rename (`onCommitRename`) wins when both are given. */
  onRename?: NodeAction<N>;
  /** Saves an inline rename; rejects when it failed (the caller reports why). */
  onCommitRename?: (node: N, name: string) => Promise<unknown>;
  onRenameNotice?: (text: string, kind: ToastKind) => void;
  onTrash?: NodeAction<N>;
  onToggleStar?: NodeAction<N>;
  onShare?: NodeAction<N>;
  onVersions?: NodeAction<N>;
  onOfficeEdit?: NodeAction<N>;
  onCopy?: NodeAction<N>;
  onTags?: NodeAction<N>;
  onLocate?: NodeAction<N>;
  onCollaborators?: NodeAction<N>;
  onComments?: NodeAction<N>;
  onSendToChat?: NodeAction<N>;
  onControl?: (action: ControlAction, node: N) => void;
}

export type RowActionContext<N extends FileNode> =
  | {
      variant: 'files';
      actions: FileRowActions<N>;
      viewerId?: string | null;
      classEnabled?: boolean;
      /** Starts the inline rename; given when the caller saves renames itself. */
      startRename?: NodeAction<N>;
    }
  | { variant: 'trash'; actions: TrashRowActions<N>; viewerId?: string | null };

export interface RowIcon {
  key: 'download' | 'restore' | 'purge' | 'trash';
  label: string;
  run: () => void;
}

export function rowIcons<N extends FileNode>(node: N, c: RowActionContext<N>): RowIcon[] {
  const out: RowIcon[] = [];
  const add = (key: RowIcon['key'], label: string, fn: NodeAction<N> | undefined) => {
    if (fn) out.push({ key, label, run: () => fn(node) });
  };
  if (hasPerm(node.perm, PERM.DOWNLOAD)) add('download', '下载', c.actions.onDownload);
  if (c.variant === 'trash') {
    add('restore', '恢复', c.actions.onRestore);
    add('purge', '彻底删除', c.actions.onPurge);
  } else if (canTrashNode(node, c.viewerId)) {
    add('trash', '删除', c.actions.onTrash);
  }
  return out;
}

/** A file can be urged when others can see it: in a team space or in a collaboration. */
export function canUrge(node: FileNode): boolean {
  return isFile(node) && (isTeamNode(node) || hasCollab(node) || !!node.collab_inherited);
}

export function moreEntries<N extends FileNode>(node: N, c: RowActionContext<N>): MoreItem[] {
  if (c.variant === 'trash') return [];
  const out: MoreItem[] = [];
  const add = (key: string, label: string, fn: NodeAction<N> | undefined) => {
    if (fn) out.push({ key, label, onSelect: () => fn(node) });
  };
  const a = c.actions;
  const file = isFile(node);
  const edit = hasPerm(node.perm, PERM.EDIT);
  const manage = hasPerm(node.perm, PERM.MANAGE);
  const control = a.onControl;

  add('star', node.starred ? '取消收藏' : '收藏', a.onToggleStar);
  if (edit) add('rename', '重命名', c.startRename ?? a.onRename);
  if (manage) add('share', '分享', a.onShare);
  if (file) add('send-chat', '发送到会话', a.onSendToChat);
  if (control) {
    add('follow', node.followed ? '取消关注' : '关注', (n) => control('follow', n));
    if (canUrge(node)) add('urge', '催办', (n) => control('urge', n));
    if (manage && c.classEnabled && file) add('class', '密级', (n) => control('class', n));
  }
  const kind = officeEditKind(node);
  if (kind) add('office-edit', officeEditLabel(kind), a.onOfficeEdit);
  if (file) add('versions', '历史版本', a.onVersions);
  add('locate', '打开所在目录', a.onLocate);
  add('tags', '标签', a.onTags);
  if (manage && !node.collab_inherited) add('collab', '协作者', a.onCollaborators);
  if (hasPerm(node.perm, PERM.DOWNLOAD)) add('copy', '创建副本', a.onCopy);
  return out;
}
