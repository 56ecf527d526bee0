// The rights a phone offers for one collaborator, and how a stored right reads on its button.

import { hasPerm, PERM } from '@harbex/shared';
import { permFace } from '@harbex/ui';

export interface PermChoice {
  label: string;
  value: number;
}

const VIEW = PERM.VIEW;
const COMMENT = VIEW | PERM.COMMENT;
const DOWNLOAD = COMMENT | PERM.DOWNLOAD;
const EDIT = DOWNLOAD | PERM.EDIT;
const MANAGE = EDIT | PERM.MANAGE;

export const PERM_CHOICES: readonly PermChoice[] = [
  { label: '仅查看', value: VIEW },
  { label: '可评论', value: COMMENT },
  { label: '可下载', value: DOWNLOAD },
  { label: '可编辑', value: EDIT },
  { label: '可管理', value: MANAGE },
];

/** What people added next get until the user picks a right for someone on the screen. */
export const NEW_COLLAB_PERM = EDIT;

export type PermTone = 'manage' | 'edit' | 'download' | 'comment' | 'view';

/** The exact choice's label; an odd combination reads as its general short name. */
export function permButtonLabel(perm: number): string {
  return PERM_CHOICES.find((choice) => choice.value === perm)?.label ?? permFace(perm).short;
}

export function permTone(perm: number): PermTone {
  if (hasPerm(perm, PERM.MANAGE)) return 'manage';
  if (hasPerm(perm, PERM.EDIT)) return 'edit';
  if (hasPerm(perm, PERM.DOWNLOAD)) return 'download';
  return perm === COMMENT ? 'comment' : 'view';
}
