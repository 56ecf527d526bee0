// How a sent share reads in the lists of both interfaces: its audience, its rights, its visits
// and its expiry.

import { hasPerm, PERM } from '@harbex/shared';
import type { Share, ShareTarget } from '../types';
import { isExpiredAt } from './expiry';

export const SHARE_STATUS_LABEL: Readonly<Record<string, string>> = { active: '生效中', revoked: '已撤销', expired: '已过期' };

export function shareStatusLabel(status: string): string {
  return SHARE_STATUS_LABEL[status] ?? status;
}

export interface ShareCell {
  text: string;
  title: string;
}

export function shareScopeOf(share: Pick<Share, 'internal_only' | 'targets'>): ShareCell {
  const targets: readonly ShareTarget[] = share.targets ?? [];
  if (!share.internal_only && targets.length === 0) return { text: '外链', title: '任何持有链接的人' };
  if (targets.length === 0 || targets.some((t) => t.kind === 'tenant')) return { text: '全员', title: '企业内部全员' };
  const names = targets.map((t) => t.name || (t.kind === 'dept' ? '部门' : '成员')).join('、');
  return { text: '部分用户', title: names || '部分用户' };
}

export function sharePermLabel(perm: number): string {
  if (hasPerm(perm, PERM.DOWNLOAD)) return '可下载';
  if (hasPerm(perm, PERM.VIEW)) return '仅预览';
  return '—';
}

export function formatShareAccess(share: Pick<Share, 'access_count' | 'max_access'>): ShareCell {
  const raw = Number(share.access_count);
  const n = Number.isFinite(raw) ? Math.max(0, Math.trunc(raw)) : 0;
  return { text: n > 9999 ? '9999+' : String(n), title: share.max_access ? `${n}（上限 ${share.max_access}）` : String(n) };
}

export function isExpiredShare(share: Pick<Share, 'status' | 'expire_at'>, now: number = Date.now()): boolean {
  return share.status === 'expired' || isExpiredAt(share.expire_at, now);
}

const two = (n: number) => String(n).padStart(2, '0');

export function formatShareExpire(expireAt: string | null | undefined, now: number = Date.now()): string {
  if (!expireAt) return '长期有效';
  const at = new Date(expireAt);
  if (Number.isNaN(at.getTime())) return '—';
  const short = `${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
  return at.getFullYear() === new Date(now).getFullYear() ? short : `${at.getFullYear()}-${short}`;
}

export function shareExpireTitle(expireAt: string | null | undefined): string {
  if (!expireAt) return '长期有效';
  const at = new Date(expireAt);
  if (Number.isNaN(at.getTime())) return '—';
  return at.toLocaleString('zh-CN', { hour12: false });
}
