// Which folders a picker may enter, choose or create in.

import { hasPerm, PERM } from '@harbex/shared';
import { PERSONAL_ROOT_ID } from '@harbex/core/files';
import type { FolderCrumb } from '../../app/upload/uploadTargets';

export type { FolderCrumb };

/** The open folder as handed back by a picker; its chain lets an upload dialog still go up. */
export interface FolderLocation extends FolderCrumb {
  blocked: boolean;
  reason?: string;
  /** The chain's names joined by " / ". */
  path: string;
  crumbs: FolderCrumb[];
}

export const REASON_EXCLUDED = '不能把项目移动到它自己或它的子目录里，请换一个位置。';
export const REASON_LOCKED = '这个目录没有编辑权限，请进入一个可以修改的目录。';
export const PERM_PENDING_TITLE = '正在确认权限';

/** The personal root always; otherwise a known mask with the edit bit. */
export function isWritable(folder: FolderCrumb): boolean {
  return folder.id === PERSONAL_ROOT_ID || (folder.perm >= 0 && hasPerm(folder.perm, PERM.EDIT));
}

export interface FolderState {
  excluded: boolean;
  /** The folder's rights are still being asked for. */
  pending: boolean;
  locked: boolean;
  blocked: boolean;
  reason?: string;
  canCreate: boolean;
}

export function folderState(open: FolderCrumb, exclude: readonly string[], requireEdit: boolean): FolderState {
  const excluded = exclude.includes(open.id);
  const pending = open.id !== PERSONAL_ROOT_ID && open.perm < 0;
  const writable = isWritable(open);
  const locked = requireEdit && !pending && !writable;
  const blocked = excluded || locked || (requireEdit && pending);
  const reason = excluded ? REASON_EXCLUDED : locked ? REASON_LOCKED : undefined;
  return { excluded, pending, locked, blocked, reason, canCreate: writable && !excluded && !pending };
}

export function locationOf(chain: readonly FolderCrumb[], state: FolderState): FolderLocation {
  const open = chain[chain.length - 1];
  return {
    id: open.id,
    name: open.name,
    perm: open.perm,
    blocked: state.blocked,
    ...(state.reason ? { reason: state.reason } : {}),
    path: chain.map((c) => c.name).join(' / '),
    crumbs: [...chain],
  };
}
