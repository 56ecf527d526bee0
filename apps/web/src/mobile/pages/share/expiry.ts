// The phone's expiry choices: what the sheet offers and the detail the form's row shows.

import { DAY_MS, formatDateTime, type ShareExpiryChoice } from '@harbex/core';

export const EXPIRY_SHEET: readonly { key: ShareExpiryChoice; label: string; hint: string }[] = [
  { key: 'keep', label: '保持当前', hint: '' },
  { key: '7d', label: '7 天', hint: '一周后失效' },
  { key: '30d', label: '30 天', hint: '一个月后失效' },
  { key: 'forever', label: '长期有效', hint: '直到手动撤销' },
];

const two = (n: number) => String(n).padStart(2, '0');

export function expiryDetail(choice: ShareExpiryChoice, current: string | null | undefined, now: number = Date.now()): string {
  if (choice === 'keep') return current ? `当前 ${formatDateTime(current)} 失效` : '当前为长期有效';
  if (choice === 'forever') return '直到手动撤销';
  const at = new Date(now + (choice === '7d' ? 7 : 30) * DAY_MS);
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} 失效`;
}
