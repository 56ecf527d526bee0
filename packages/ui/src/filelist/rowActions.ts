// Which actions a row offers: the icons beside it and the "更多" entries, in their fixed order.
// An action the caller did not give, or that the node's rights do not allow, is left out.
import { officeEditKind, officeEditLabel } from '@harbex/core';
import { canTrashNode, hasPerm, PERM } from '@harbex/shared';
import { hasCollab, isFile, isTeamNode } from '../nodeRules';
import type { FileNode, MoreItem } from '../types';
import type { ListVariant } from './selection';

export type ControlAction = 'follow' | 'urge' | 'class' | 'mode' | 'lock';

type NodeAction<N> = ((node: N) => void) | undefined;

export interface RowActionHandlers<N extends FileNode> {
  onDownload?: NodeAction<N>;
  onRename?: NodeAction<N>;
  onTrash?: NodeAction<N>;
  onRestore?: NodeAction<N>;
  onPurge?: NodeAction<N>;
  onToggleStar?: NodeAction<N>;
  onShare?: NodeAction<N>;
  onVersions?: NodeAction<N>;
  onOfficeEdit?: NodeAction<N>;
  onCopy?: NodeAction<N>;
  onTags?: NodeAction<N>;
  onLocate?: NodeAction<N>;
  onCollaborators?: NodeAction<N>;
  onSendToChat?: NodeAction<N>;
  onControl?: (action: ControlAction, node: N) => void;
}

export interface RowActionContext<N extends FileNode> extends RowActionHandlers<N> {
  variant: ListVariant;
  viewerId?: string | null;
  classEnabled?: boolean;
  /** Starts the inline rename; given when the caller saves renames itself. */
  startRename?: (node: N) => void;
}

export interface RowIcon {
  key: 'download' | 'restore' | 'purge' | 'trash';
  label: string;
  run: () => void;
}

export function rowIcons<N extends FileNode>(node: N, c: RowActionContext<N>): RowIcon[] {
  const out: RowIcon[] = [];
  const add = (key: RowIcon['key'], label: string, fn: NodeAction<N>) => {
    if (fn) out.push({ key, label, run: () => fn(node) });
  };
  if (hasPerm(node.perm, PERM.DOWNLOAD)) add('download', '下载', c.onDownload);
  if (c.variant === 'trash') {
    add('restore', '恢复', c.onRestore);
    add('purge', '彻底删除', c.onPurge);
  } else if (canTrashNode(node, c.viewerId)) {
    add('trash', '删除', c.onTrash);
  }
  return out;
}

/** A file can be urged when others can see it: in a team space or in a collaboration. */
export function canUrge(node: FileNode): boolean {
  return isFile(node) && (isTeamNode(node) || hasCollab(node) || !!node.collab_inherited);
}

export function moreEntries<N extends FileNode>(node: N, c: RowActionContext<N>): MoreItem[] {
  const out: MoreItem[] = [];
  const add = (key: string, label: string, onSelect: () => void) => out.push({ key, label, onSelect });
  const files = c.variant === 'files';
  const file = isFile(node);
  const edit = hasPerm(node.perm, PERM.EDIT);
  const manage = hasPerm(node.perm, PERM.MANAGE);
  const { onControl } = c;

  if (c.variant !== 'trash' && c.onToggleStar) {
    const fn = c.onToggleStar;
    add('star', node.starred ? '取消收藏' : '收藏', () => fn(node));
  }
  if (!files) return out;
  const rename = c.startRename ?? c.onRename;
  if (edit && rename) add('rename', '重命名', () => rename(node));
  if (manage && c.onShare) add('share', '分享', bind(c.onShare, node));
  if (file && c.onSendToChat) add('send-chat', '发送到会话', bind(c.onSendToChat, node));
  if (onControl) {
    add('follow', node.followed ? '取消关注' : '关注', () => onControl('follow', node));
    if (canUrge(node)) add('urge', '催办', () => onControl('urge', node));
    if (manage && c.classEnabled && file) add('class', '密级', () => onControl('class', node));
  }
  const kind = officeEditKind(node);
  if (c.onOfficeEdit && kind) add('office-edit', officeEditLabel(kind), bind(c.onOfficeEdit, node));
  if (file && c.onVersions) add('versions', '历史版本', bind(c.onVersions, node));
  if (c.onLocate) add('locate', '打开所在目录', bind(c.onLocate, node));
  if (c.onTags) add('tags', '标签', bind(c.onTags, node));
  if (manage && c.onCollaborators && !node.collab_inherited) add('collab', '协作者', bind(c.onCollaborators, node));
  if (hasPerm(node.perm, PERM.DOWNLOAD) && c.onCopy) add('copy', '创建副本', bind(c.onCopy, node));
  return out;
}

function bind<N>(fn: (node: N) => void, node: N) {
  return () => fn(node);
}
