// Words and rules of collaborators and team spaces: the permission tiers one person can be given,
// how a stored permission reads, space roles, the member-id field and the space's quota line.

import { PERM, SPACE_ROLE, type SpaceRole } from '@harbex/shared';
import type { Collaborator, EntityId, SpaceMember, SpaceQuota } from './types';

export interface PermOption {
  label: string;
  value: number;
}

export const PERM_OPTIONS: readonly PermOption[] = [
  { label: '仅查看', value: PERM.VIEW | PERM.COMMENT },
  { label: '可下载', value: PERM.VIEW | PERM.COMMENT | PERM.DOWNLOAD },
  { label: '可编辑', value: PERM.VIEW | PERM.COMMENT | PERM.DOWNLOAD | PERM.EDIT },
  { label: '可管理', value: PERM.VIEW | PERM.COMMENT | PERM.DOWNLOAD | PERM.EDIT | PERM.MANAGE },
];

export const DEFAULT_COLLAB_PERM = PERM_OPTIONS[1].value;
const VIEW_TIER = PERM_OPTIONS[0].value;
const ABOVE_VIEW = PERM.DOWNLOAD | PERM.EDIT | PERM.MANAGE;

/** The older view-only permission and view-plus-comment are one tier. */
export function viewTier(perm: number): number {
  return (perm & ABOVE_VIEW) === 0 ? VIEW_TIER : perm;
}

const BIT_NAMES: readonly [number, string][] = [
  [PERM.VIEW, '查看'],
  [PERM.DOWNLOAD, '下载'],
  [PERM.EDIT, '编辑'],
  [PERM.MANAGE, '管理'],
];

export function permLabel(perm: number): string {
  const tier = PERM_OPTIONS.find((o) => o.value === perm);
  if (tier) return tier.label;
  if ((perm & ABOVE_VIEW) === 0) return PERM_OPTIONS[0].label;
  const names = BIT_NAMES.filter(([bit]) => (perm & bit) !== 0).map(([, name]) => name);
  return names.length ? names.join(' / ') : '无';
}

/** The tiers a person's select offers: the four, plus their own odd combination when they hold one. */
export function permChoices(perm: number): PermOption[] {
  const tier = viewTier(perm);
  return PERM_OPTIONS.some((o) => o.value === tier) ? [...PERM_OPTIONS] : [...PERM_OPTIONS, { label: permLabel(tier), value: tier }];
}

export interface PickedPerson {
  user_id?: string;
  name: string;
}

/** Picked people that can be added: with an id, not oneself, not already listed, once each. */
export function newCollaborators<P extends PickedPerson>(
  picked: readonly P[],
  meId: string,
  listed: readonly Pick<Collaborator, 'user_id'>[],
): { fresh: (P & { user_id: string })[]; skipped: boolean } {
  const taken = new Set(listed.map((c) => c.user_id));
  const fresh: (P & { user_id: string })[] = [];
  let skipped = false;
  for (const person of picked) {
    const id = person.user_id;
    if (!id) continue;
    if (id === meId || taken.has(id)) {
      skipped = true;
      continue;
    }
    taken.add(id);
    fresh.push(person as P & { user_id: string });
  }
  return { fresh, skipped };
}

export const ROLE_LABEL: Readonly<Record<SpaceRole, string>> = {
  [SPACE_ROLE.ADMIN]: '空间管理员',
  [SPACE_ROLE.MEMBER]: '成员（可上传）',
  [SPACE_ROLE.GUEST]: '访客（仅查看）',
};

export const ROLE_OPTIONS: readonly { value: SpaceRole; label: string }[] = [SPACE_ROLE.ADMIN, SPACE_ROLE.MEMBER, SPACE_ROLE.GUEST].map(
  (value) => ({ value, label: ROLE_LABEL[value] }),
);

export const LAST_MANAGER_TEXT = '空间至少要有一位管理员，请先把其他成员设为空间管理员';

/**
 * Whether taking `userId` out of the space (`role` null) or giving him `role` would leave the
 * space without a manager: nobody could then add members, change roles or dissolve it.
 */
export function leavesNoManager(members: readonly Pick<SpaceMember, 'user_id' | 'role'>[], userId: EntityId, role: SpaceRole | null): boolean {
  if (role === SPACE_ROLE.ADMIN) return false;
  const managers = members.filter((m) => m.role === SPACE_ROLE.ADMIN);
  return managers.length > 0 && managers.every((m) => m.user_id === userId);
}

/** User ids typed into one field: split at commas (ASCII or full-width) and white space. */
export function splitUserIds(text: string): string[] {
  return text.split(/[,，\s]+/u).filter((piece) => piece !== '');
}

/** "本空间已用 {used} / 公共池 {limit}" of a space card; "—" without a quota. */
export function spaceQuotaText(quota: SpaceQuota | undefined, formatBytes: (n: number) => string): string {
  if (!quota) return '—';
  return `本空间已用 ${formatBytes(quota.used)} / 公共池 ${quota.limit > 0 ? formatBytes(quota.limit) : '未分配'}`;
}
