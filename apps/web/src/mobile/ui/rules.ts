// The small rules that decide what a phone offers for a node or the signed-in user. The shared
// ones come from the packages; what is only the phone's lives here.

import { canOfficeEdit, isOfficeDocument, mayComment, previewKindOf, type AuthMe, type Node } from '@harbex/core';
import { PERSONAL_ROOT_ID } from '@harbex/core/files';
import { canTrashNode, hasPerm, NODE_TYPE, PERM, QUOTA_STATUS } from '@harbex/shared';
import { hasCollab, inCollab, inkOn, isTeamNode, TAG_COLORS } from '@harbex/ui';

export { canOfficeEdit, hasCollab, inCollab, inkOn, isOfficeDocument, isTeamNode };

/** The personal root folder. */
export const ROOT_ID = PERSONAL_ROOT_ID;

/** The colours offered for a new tag, in order. */
export const TAG_PALETTE = TAG_COLORS;

export const HOME_PREVIEW_MIN = 4;
export const HOME_PREVIEW_MAX = 12;
export const HOME_PREVIEW_DEFAULT = 7;

type Permed = Pick<Node, 'perm'>;

export const canManage = (node: Permed): boolean => hasPerm(node.perm, PERM.MANAGE);
export const canEdit = (node: Permed): boolean => hasPerm(node.perm, PERM.EDIT);
export const canDownload = (node: Permed): boolean => hasPerm(node.perm, PERM.DOWNLOAD);
export const canComment = (node: Permed): boolean => mayComment(node.perm);

export function canTrash(node: Pick<Node, 'perm' | 'space_id' | 'creator_id'>, viewerId: string | null | undefined): boolean {
  return canTrashNode(node, viewerId);
}

/** The folder listing holds −1 while the folder's own permission is still on its way. */
export function folderCanWrite(perm: number | null | undefined): boolean {
  return typeof perm === 'number' && perm >= 0 && hasPerm(perm, PERM.EDIT);
}

export const isFolder = (node: Pick<Node, 'node_type'>): boolean => node.node_type === NODE_TYPE.FOLDER;

/** Images, audio, video, PDF, plain text and Office documents open in the page; the rest only downloads. */
export function canPreviewNode(node: Node): boolean {
  if (isFolder(node)) return false;
  return previewKindOf(node) !== 'none' || isOfficeDocument(node);
}

export function isCollabFile(node: Node): boolean {
  return !isFolder(node) && hasCollab(node);
}

export function ownsNode(node: Pick<Node, 'owner_id'>, viewerId: string | null | undefined): boolean {
  return !!viewerId && node.owner_id === viewerId;
}

/** Why the user may not upload at all, or null when uploads are allowed. */
export function uploadBlocked(me: Pick<AuthMe, 'quota'> | null | undefined): string | null {
  const quota = me?.quota;
  if (quota?.status === QUOTA_STATUS.disabled) return '账号已停用，当前不能上传';
  if (!quota || !(quota.limit > 0) || quota.status === QUOTA_STATUS.unassigned) return '个人额度尚未分配，当前不能上传。请联系管理员';
  return null;
}

/** The browser's file input can choose a whole directory (most phone browsers cannot). */
export function canUploadFolder(): boolean {
  if (typeof document === 'undefined') return false;
  const input = document.createElement('input');
  return 'webkitdirectory' in input || 'directory' in input;
}

interface ConnectionLike {
  type?: string;
}

export function isCellular(): boolean {
  if (typeof navigator === 'undefined') return false;
  const connection = (navigator as Navigator & { connection?: ConnectionLike }).connection;
  return connection?.type === 'cellular';
}

/** The first character (a whole code point) of the trimmed name; "?" when nothing is left. */
export function initialOf(name: string | null | undefined): string {
  return [...(name ?? '').trim()][0] ?? '?';
}

export function homePreviewCount(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= HOME_PREVIEW_MIN && value <= HOME_PREVIEW_MAX
    ? value
    : HOME_PREVIEW_DEFAULT;
}

export function homePreviewChoices(): number[] {
  const choices: number[] = [];
  for (let n = HOME_PREVIEW_MIN; n <= HOME_PREVIEW_MAX; n++) choices.push(n);
  return choices;
}

/** Writes the clipboard; false where the page may not (no secure context, an older web view). */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator === 'undefined' || typeof navigator.clipboard?.writeText !== 'function') return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
