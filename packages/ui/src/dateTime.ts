// Local date-time values ("2024-03-05T09:07") and the bounds a picker keeps them in.

const MINUTE = 60_000;
const pad2 = (n: number) => String(n).padStart(2, '0');

export function parseLocalDateTime(text: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || h > 23 || mi > 59) return null;
  const date = new Date(y, mo - 1, d, h, mi);
  // Reject days a month does not have (2024-02-30) rather than rolling them over.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

export function formatLocalDateTime(d: Date): string {
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}T${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export function dateTimeLabel(value: string | null | undefined): string {
  const d = parseLocalDateTime(value);
  if (!d) return '';
  return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

function dropSeconds(t: number): number {
  const d = new Date(t);
  d.setSeconds(0, 0);
  return d.getTime();
}

/** Seconds dropped, then kept on whole minutes inside [min, max]. */
export function clampToBounds(t: number, min?: Date | null, max?: Date | null): number {
  let r = dropSeconds(t);
  if (min && r < min.getTime()) {
    r = dropSeconds(min.getTime());
    if (r < min.getTime()) r += MINUTE;
  }
  if (max && r > max.getTime()) {
    r = dropSeconds(max.getTime());
    if (r > max.getTime()) r -= MINUTE;
  }
  return r;
}

export function withinBounds(t: number, min?: Date | null, max?: Date | null): boolean {
  return (!min || t >= min.getTime()) && (!max || t <= max.getTime());
}

/** The 42 days of a month page, starting on the Monday on or before the first. */
export function monthGrid(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  const back = (first.getDay() + 6) % 7;
  return Array.from({ length: 42 }, (_, i) => new Date(year, month, 1 - back + i));
}
