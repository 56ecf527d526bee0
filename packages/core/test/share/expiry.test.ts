import { describe, expect, it } from 'vitest';
import { DAY_MS, expireAtFor, expireLabel, isExpiredAt, shareExpiryOptions } from '../../src/share/expiry';

// Local wall-clock times, so the cases read the same in every time zone.
const local = (month: number, day: number, hour: number, minute = 0) => new Date(2025, month - 1, day, hour, minute).getTime();
const iso = (ms: number) => new Date(ms).toISOString();

describe('expireLabel', () => {
  const now = local(3, 10, 10);

  it.each([
    ['three hours ahead, the same evening', local(3, 10, 13), '今天到期'],
    ['one minute ahead', local(3, 10, 10, 1), '今天到期'],
    ['twenty hours ahead, tomorrow morning', local(3, 11, 6), '明天到期'],
    ['just after midnight', local(3, 11, 0, 0), '明天到期'],
    ['thirty hours ahead', local(3, 11, 16), '明天到期'],
    ['two calendar days ahead', local(3, 12, 9), '2 天后到期'],
    ['across a month end', local(4, 2, 9), '23 天后到期'],
    ['exactly now', now, '已到期'],
    ['two hours ago', local(3, 10, 8), '已到期'],
    ['thirty hours ago', local(3, 9, 4), '已到期'],
  ])('%s: %s', (_case, at, label) => {
    expect(expireLabel(iso(at), now)).toBe(label);
  });

  it('says when a link never expires or its time cannot be read', () => {
    expect(expireLabel(null, now)).toBe('长期有效');
    expect(expireLabel(undefined, now)).toBe('长期有效');
    expect(expireLabel('', now)).toBe('长期有效');
    expect(expireLabel('next tuesday', now)).toBe('见右侧');
  });

  it('counts tonight as today even late in the evening', () => {
    expect(expireLabel(iso(local(3, 10, 23, 59)), local(3, 10, 23, 0))).toBe('今天到期');
    expect(expireLabel(iso(local(3, 11, 0, 1)), local(3, 10, 23, 59))).toBe('明天到期');
  });
});

describe('isExpiredAt', () => {
  const now = Date.UTC(2025, 0, 1);
  it.each([
    [null, false],
    ['garbage', false],
    [iso(now + 1), false],
    [iso(now), true],
    [iso(now - DAY_MS), true],
  ])('%s -> %s', (at, expired) => {
    expect(isExpiredAt(at, now)).toBe(expired);
  });
});

describe('expiry choices', () => {
  it('offers "保持当前" only when editing', () => {
    expect(shareExpiryOptions(false).map((o) => o.label)).toEqual(['7 天', '30 天', '长期有效']);
    expect(shareExpiryOptions(true).map((o) => o.key)).toEqual(['keep', '7d', '30d', 'forever']);
  });

  it('sends a UTC time with milliseconds, null for ever, nothing to keep', () => {
    const now = Date.UTC(2025, 0, 1, 8, 30, 0, 250);
    expect(expireAtFor('7d', now)).toBe('2025-01-08T08:30:00.250Z');
    expect(expireAtFor('30d', now)).toBe('2025-01-31T08:30:00.250Z');
    expect(expireAtFor('forever', now)).toBeNull();
    expect(expireAtFor('keep', now)).toBeUndefined();
  });
});
