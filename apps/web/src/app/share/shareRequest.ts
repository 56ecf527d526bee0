// What the share forms of both interfaces send: the audience as targets, the permission from the
// download switch, and the create or update call with its expiry rules.

import { PERM } from '@harbex/shared';
import { expireAtFor, shareApi, type Node, type Share, type ShareExpiryChoice, type ShareTarget } from '@harbex/core';

export type ShareMode = 'public' | 'internal';

export interface ShareFormValues {
  mode: ShareMode;
  everyone: boolean;
  people: readonly ShareTarget[];
  depts: readonly ShareTarget[];
  downloadable: boolean;
  /** Forced or chosen. */
  watermark: boolean;
  remark: string;
  expire: ShareExpiryChoice;
  /** New shares only. */
  password: string;
}

export const EVERYONE_TARGET: ShareTarget = { kind: 'tenant', name: '全员' };

/** The edited share's initial whole-organisation choice. */
export function startsEveryone(share: Share | null | undefined, hasOrg: boolean): boolean {
  const targets = share?.targets ?? [];
  const tenant = targets.some((t) => t.kind === 'tenant');
  return hasOrg ? targets.length === 0 || tenant : tenant;
}

export function startsInternal(share: Share | null | undefined): boolean {
  return !!share && (share.internal_only || (share.targets?.length ?? 0) > 0);
}

/** The warning for an internal share that reaches no one, or null. */
export function missingTargets(values: ShareFormValues, hasOrg: boolean): string | null {
  if (values.mode !== 'internal' || values.everyone || values.people.length + values.depts.length > 0) return null;
  return hasOrg ? '请从组织架构选择成员或部门' : '请选择要分享的人';
}

export function shareTargets(values: ShareFormValues): ShareTarget[] {
  if (values.mode !== 'internal') return [];
  return values.everyone ? [EVERYONE_TARGET] : [...values.people, ...values.depts];
}

export type ShareSaved = { created: false; share: Share } | { created: true; share: Share; password: string };

/** Updates `share` when given, else creates a share of `node`. */
export async function saveShare(
  values: ShareFormValues,
  { node, share }: { node?: Node | null; share?: Share | null },
  api: Pick<typeof shareApi, 'create' | 'update'> = shareApi,
  now: number = Date.now(),
): Promise<ShareSaved> {
  const perm = values.downloadable ? PERM.VIEW | PERM.DOWNLOAD : PERM.VIEW;
  const targets = shareTargets(values);
  const remark = values.remark.trim();
  if (share) {
    const expireAt = expireAtFor(values.expire, now);
    const updated = await api.update(share.id, {
      perm,
      allow_download: values.downloadable,
      audience: values.mode,
      targets,
      watermark: values.watermark,
      remark,
      ...(expireAt !== undefined ? { expire_at: expireAt } : {}),
    });
    return { created: false, share: updated };
  }
  if (!node) throw new Error('没有要分享的文件');
  const password = values.password.trim();
  const made = await api.create({
    node_id: node.id,
    perm,
    expire_at: expireAtFor(values.expire, now) ?? null,
    password: password || null,
    allow_download: values.downloadable,
    internal_only: values.mode === 'internal',
    watermark: values.watermark,
    ...(remark ? { remark } : {}),
    targets,
  });
  return { created: true, share: made, password };
}
