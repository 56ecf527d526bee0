// The line of text a tenant's screen watermark repeats: the policy's parts in order, the "time"
// part as the page's own local time to the minute.

import type { ScreenWatermark } from '../types';

export const WATERMARK_TIME_KEY = 'time';
/** How often a watermark with the time is read again; the tile changes only with the minute. */
export const WATERMARK_REFRESH_MS = 30_000;

const two = (n: number) => String(n).padStart(2, '0');

export function watermarkClock(now: Date): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`;
}

/** Empty when there is to be no watermark: no policy, switched off, or nothing to write. */
export function screenWatermarkText(policy: ScreenWatermark | null | undefined, now: Date = new Date()): string {
  if (!policy?.enabled) return '';
  const parts: string[] = [];
  for (const part of policy.parts ?? []) {
    if (part.key === WATERMARK_TIME_KEY) parts.push(watermarkClock(now));
    else if ((part.text ?? '').trim()) parts.push((part.text as string).trim());
  }
  return parts.join(' · ');
}

export function watermarkHasTime(policy: ScreenWatermark | null | undefined): boolean {
  return Boolean(policy?.enabled && policy.parts?.some((part) => part.key === WATERMARK_TIME_KEY));
}
