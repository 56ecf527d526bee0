// Where uploads go when the user did not pick a folder: the folder on screen when the user is
// browsing files there and may write to it, else "我的文件".

import { hasPerm, PERM } from '@harbex/shared';
import { OWNER_PERM, PERSONAL_ROOT_ID, ROOT_LABEL, type BreadcrumbItem } from '@harbex/core/files';

export interface FolderCrumb {
  id: string;
  name: string;
  /** -1 when not known yet. */
  perm: number;
}

export interface BrowsingFacts {
  /** Not searching, and on "我的文件" or inside a space. */
  browsingFiles: boolean;
  folderId: string;
  folderPerm: number;
  path: readonly BreadcrumbItem[];
}

function writable(f: BrowsingFacts): boolean {
  return f.browsingFiles && f.folderId !== '' && f.folderPerm >= 0 && hasPerm(f.folderPerm, PERM.EDIT);
}

/** The folder that files dropped on the window go to. */
export function dropTargetId(f: BrowsingFacts): string {
  return writable(f) ? f.folderId : PERSONAL_ROOT_ID;
}

/** The chain the upload dialog opens on: the last crumb carries the folder's rights. */
export function uploadTargetChain(f: BrowsingFacts): FolderCrumb[] {
  if (!writable(f)) return [{ id: PERSONAL_ROOT_ID, name: ROOT_LABEL, perm: OWNER_PERM }];
  return f.path.map((p, i) => ({
    id: p.id,
    name: p.name,
    perm: i === f.path.length - 1 ? f.folderPerm : p.id === PERSONAL_ROOT_ID ? OWNER_PERM : -1,
  }));
}
