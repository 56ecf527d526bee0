// Badge numbers: the service's count, capped for a small round badge.

export const BADGE_MAX = 99;

export function badgeText(count: number): string {
  return String(Math.min(count, BADGE_MAX));
}
