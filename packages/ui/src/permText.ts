// Words for collaboration rights: the general faces used where rights are chosen or explained,
// the file list's shorter ones, and the one-line header of a shared folder.
import { hasPerm, PERM } from '@harbex/shared';
import type { CollabInfo } from './types';

export interface PermFace {
  short: string;
  detail: string;
}

function faceOf(mask: number, faces: [PermFace, PermFace, PermFace, PermFace]): PermFace {
  if (hasPerm(mask, PERM.MANAGE)) return faces[0];
  if (hasPerm(mask, PERM.EDIT)) return faces[1];
  if (hasPerm(mask, PERM.DOWNLOAD)) return faces[2];
  return faces[3];
}

const GENERAL: [PermFace, PermFace, PermFace, PermFace] = [
  { short: '可管理', detail: '可以上传、新建、重命名和删除，也可以管理协作者、分享。不能把文件移动到别的目录。' },
  { short: '可编辑', detail: '可以上传、新建和重命名。不能删除，也不能管理协作者或分享。' },
  { short: '可下载', detail: '可以预览、评论和下载。不能上传、重命名或删除。' },
  { short: '仅查看', detail: '可以预览和评论。不能下载或修改。' },
];

const LIST: [PermFace, PermFace, PermFace, PermFace] = [
  { short: '可管理', detail: '可上传、新建、重命名、删除，并可管理协作者和分享。不能移动文件。' },
  { short: '可编辑', detail: '可上传、新建、重命名。不能删除，也不能再授权或分享。' },
  { short: '可下载', detail: '可预览、评论和下载。不能修改。' },
  { short: '仅查看', detail: '可预览和评论。不能下载或修改。' },
];

export function permFace(mask: number): PermFace {
  return faceOf(mask, GENERAL);
}

/** The file list's own, shorter faces for the collaboration byline. */
export function listPermFace(mask: number): PermFace {
  return faceOf(mask, LIST);
}

/** `viewer`: the signed-in user's name, left out: nobody collaborates with himself. */
export function folderCollabNote(collab: CollabInfo | null | undefined, mask: number, viewer?: string): string | null {
  if (!collab) return null;
  const me = viewer?.trim() ?? '';
  const names = (collab.collaborators ?? []).filter((n) => n.trim() !== '' && n.trim() !== me);
  if (names.length > 0) {
    const tail = names.length > 3 ? `等 ${names.length} 人` : '';
    return `当前目录正在与${names.slice(0, 3).join('、')}${tail}协作`;
  }
  if (collab.collab_by) return `由${collab.collab_by}发起协作，当前${permFace(mask).short}`;
  return null;
}
