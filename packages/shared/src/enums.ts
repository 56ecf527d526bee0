// Enumerations and permission bits shared with the service and its other clients. Values travel
// as the integers or texts below; a name never goes on the wire.

/** Permission bits of a node for the viewer. */
export const PERM = {
  VIEW: 1,
  COMMENT: 2,
  DOWNLOAD: 4,
  EDIT: 8,
  MANAGE: 16,
} as const;

/** Every bit of `bit` is set in `perm`. */
export function hasPerm(perm: number | null | undefined, bit: number): boolean {
  return ((perm ?? 0) & bit) === bit;
}

/** No download, save-as or save-to-drive entries; the service enforces the rest. */
export function isViewOnly(perm: number | null | undefined): boolean {
  return !hasPerm(perm, PERM.DOWNLOAD);
}

export const SHARE_PERM_LABEL = {
  VIEW_ONLY: '仅预览',
  DOWNLOADABLE: '可下载',
  EDITABLE: '可编辑',
  MANAGEABLE: '可管理',
} as const;

/** A `space_id` that is absent, null, empty or "0" marks a personal node. */
export function isPersonalSpaceId(spaceId: string | null | undefined): boolean {
  return spaceId === undefined || spaceId === null || spaceId === '' || spaceId === '0';
}

export interface TrashableNode {
  perm?: number;
  space_id?: string | null;
  creator_id?: string;
}

/**
 * Manage permission may always trash; in a team space a member may also trash what they created
 * with edit permission alone.
 */
export function canTrashNode(node: TrashableNode, viewerId?: string | null): boolean {
  if (hasPerm(node.perm, PERM.MANAGE)) return true;
  if (!viewerId) return false;
  if (isPersonalSpaceId(node.space_id)) return false;
  return node.creator_id === viewerId && hasPerm(node.perm, PERM.EDIT);
}

export const NODE_TYPE = { FOLDER: 1, FILE: 2 } as const;
export type NodeType = (typeof NODE_TYPE)[keyof typeof NODE_TYPE];
export const NODE_TYPE_LABEL: Readonly<Record<NodeType, string>> = { 1: '文件夹', 2: '文件' };

export const FILE_CATEGORY = ['doc', 'xls', 'ppt', 'pdf', 'img', 'video', 'audio', 'zip', 'other'] as const;
export type FileCategory = (typeof FILE_CATEGORY)[number];

export const QUOTA_STATUS = { normal: 0, unassigned: 1, disabled: 2 } as const;
export type QuotaStatus = (typeof QUOTA_STATUS)[keyof typeof QUOTA_STATUS];

export interface QuotaLike {
  limit?: number;
  status?: number;
}

/**
 * Both conditions are needed: the limit alone misses a disabled user who still has quota, the
 * status alone misses a normal user whose limit was set to 0.
 */
export function quotaAllowsUpload(quota: QuotaLike | null | undefined): boolean {
  return !!quota && quota.status === QUOTA_STATUS.normal && (quota.limit ?? 0) > 0;
}

export const OFFICE_FEATURE_STATE = { ENABLED: 'enabled', OFF: 'off', MISSING: 'missing' } as const;
export type OfficeFeatureState = (typeof OFFICE_FEATURE_STATE)[keyof typeof OFFICE_FEATURE_STATE];

export const ACCOUNT_TYPE = { PLATFORM: 1, TENANT: 2 } as const;
export const SUBJECT_TYPE = { USER: 'user', BACKEND: 'backend' } as const;
export const USER_ROLE = { PLATFORM_OPS: 1, TENANT_ADMIN: 2, MEMBER: 4 } as const;
export const SPACE_ROLE = { ADMIN: 1, MEMBER: 2, GUEST: 3 } as const;
export type SpaceRole = (typeof SPACE_ROLE)[keyof typeof SPACE_ROLE];
export const MEMBER_SOURCE = { MANUAL: 'manual', DEPT: 'dept' } as const;
export type MemberSource = (typeof MEMBER_SOURCE)[keyof typeof MEMBER_SOURCE];

export const SHARE_STATUS = { ACTIVE: 'active', REVOKED: 'revoked', EXPIRED: 'expired' } as const;
export type ShareStatus = (typeof SHARE_STATUS)[keyof typeof SHARE_STATUS];

export const CONFLICT_STRATEGY = { RENAME: 'rename', OVERWRITE: 'overwrite', REJECT: 'reject' } as const;
export type ConflictStrategy = (typeof CONFLICT_STRATEGY)[keyof typeof CONFLICT_STRATEGY];

export const SYNC_CONFLICT_ACTION = {
  KEEP_LOCAL: 'keep_local',
  KEEP_REMOTE: 'keep_remote',
  KEEP_BOTH: 'keep_both',
  MANUAL_MERGE: 'manual_merge',
} as const;
export type SyncConflictAction = (typeof SYNC_CONFLICT_ACTION)[keyof typeof SYNC_CONFLICT_ACTION];

export const TASK_STATUS = { PENDING: 'pending', IN_PROGRESS: 'in_progress', DONE: 'done', FAILED: 'failed' } as const;
export type TaskStatus = (typeof TASK_STATUS)[keyof typeof TASK_STATUS];

export const TRANSFER_MODE = { TO_MEMBER: 'to_member', ARCHIVE: 'archive' } as const;
export const TRANSFER_DIR = { UPLOAD: 'upload', DOWNLOAD: 'download' } as const;
export type TransferDir = (typeof TRANSFER_DIR)[keyof typeof TRANSFER_DIR];
export const TRANSFER_STATUS = {
  RUNNING: 'running',
  PAUSED: 'paused',
  DONE: 'done',
  FAILED: 'failed',
  CANCELED: 'canceled',
} as const;
export type TransferStatus = (typeof TRANSFER_STATUS)[keyof typeof TRANSFER_STATUS];

export const STORAGE_TIER = { STANDARD: 'standard', IA: 'ia', ARCHIVE: 'archive' } as const;
export type StorageTier = (typeof STORAGE_TIER)[keyof typeof STORAGE_TIER];

export const EMPLOYMENT_STATUS = ['ACTIVE', 'SUSPENDED', 'TERMINATED'] as const;
export type EmploymentStatus = (typeof EMPLOYMENT_STATUS)[number];

export const DEVICE_KIND = { DESKTOP: 'desktop', ANDROID: 'android', IOS: 'ios' } as const;
export type DeviceKind = (typeof DEVICE_KIND)[keyof typeof DEVICE_KIND];
export const FORM_FACTOR = { WIDE: 'wide', MOBILE: 'mobile' } as const;
export type FormFactor = (typeof FORM_FACTOR)[keyof typeof FORM_FACTOR];

export function isMobileForm(kind: string | null | undefined): boolean {
  return kind === DEVICE_KIND.ANDROID || kind === DEVICE_KIND.IOS;
}

export function formFactorOf(kind: string | null | undefined): FormFactor {
  return isMobileForm(kind) ? FORM_FACTOR.MOBILE : FORM_FACTOR.WIDE;
}

export type TaskType = 'pack' | 'copy' | 'batch' | 'trash_empty';
export type NotificationType =
  | 'share.inbox'
  | 'comment.mention'
  | 'task.done'
  | 'system'
  | 'approval'
  | 'file.follow'
  | 'file.urge';
export type NodeSort = 'name' | 'size' | 'mtime' | 'type';
export type SortOrder = 'asc' | 'desc';
export type SearchScope = 'my' | 'shared' | 'all';
export type SearchSort = 'relevance' | 'mtime' | 'size' | 'name';
export type ShareAudience = 'public' | 'internal';
