// When a share stops working: the expiry choices of the share dialog, and the chip that tells a
// visitor how long a link still opens.

import type { IsoTime } from '../types';

export const DAY_MS = 86_400_000;

export type ShareExpiryChoice = 'keep' | '7d' | '30d' | 'forever';

export interface ShareExpiryOption {
  key: ShareExpiryChoice;
  label: string;
}

const CHOICES: readonly ShareExpiryOption[] = [
  { key: 'keep', label: '保持当前' },
  { key: '7d', label: '7 天' },
  { key: '30d', label: '30 天' },
  { key: 'forever', label: '长期有效' },
];

/** "保持当前" exists only while editing a share. */
export function shareExpiryOptions(editing: boolean): ShareExpiryOption[] {
  return CHOICES.filter((choice) => editing || choice.key !== 'keep');
}

/** The `expire_at` to send: undefined sends nothing (keep), null never expires. */
export function expireAtFor(choice: ShareExpiryChoice, now: number = Date.now()): IsoTime | null | undefined {
  if (choice === 'keep') return undefined;
  if (choice === 'forever') return null;
  return new Date(now + (choice === '7d' ? 7 : 30) * DAY_MS).toISOString();
}

/** Set, readable and not later than now. */
export function isExpiredAt(expireAt: IsoTime | null | undefined, now: number = Date.now()): boolean {
  if (!expireAt) return false;
  const at = Date.parse(expireAt);
  return !Number.isNaN(at) && at <= now;
}

function localDayNumber(ms: number): number {
  const d = new Date(ms);
  return Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS);
}

/**
 * How long a link still opens. Anything not in the future has ended ("已到期"); otherwise the
 * local calendar decides, so a link ending tonight reads "今天到期" and one ending tomorrow
 * morning "明天到期", however many hours away they are.
 */
export function expireLabel(expireAt: IsoTime | null | undefined, now: number = Date.now()): string {
  if (!expireAt) return '长期有效';
  const at = Date.parse(expireAt);
  if (Number.isNaN(at)) return '见右侧';
  if (at <= now) return '已到期';
  const days = localDayNumber(at) - localDayNumber(now);
  if (days === 0) return '今天到期';
  if (days === 1) return '明天到期';
  return `${days} 天后到期`;
}
