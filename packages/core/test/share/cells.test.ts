import { describe, expect, it } from 'vitest';
import { formatShareAccess, formatShareExpire, isExpiredShare, sharePermLabel, shareScopeOf, shareStatusLabel, type Share } from '../../src';

const NOW = new Date(2025, 5, 10, 12, 0).getTime();

describe('the cells of a sent share', () => {
  it.each([
    [{ internal_only: false, targets: [] }, '外链', '任何持有链接的人'],
    [{ internal_only: true, targets: [] }, '全员', '企业内部全员'],
    [{ internal_only: true, targets: [{ kind: 'tenant', name: '全员' }] }, '全员', '企业内部全员'],
    [{ internal_only: true, targets: [{ kind: 'dept', dept_ext_id: 'd', name: '设计组' }, { kind: 'user', user_id: '7' }] }, '部分用户', '设计组、成员'],
    [{ internal_only: false, targets: [{ kind: 'user', user_id: '7', name: '李雷' }] }, '部分用户', '李雷'],
  ] as const)('scope of %j', (share, text, title) => {
    expect(shareScopeOf(share as unknown as Pick<Share, 'internal_only' | 'targets'>)).toEqual({ text, title });
  });

  it.each([
    [5, '可下载'],
    [1, '仅预览'],
    [0, '—'],
  ])('permission %i reads %s', (perm, label) => expect(sharePermLabel(perm)).toBe(label));

  it('caps the visits above 9999 and names the limit in the tooltip', () => {
    expect(formatShareAccess({ access_count: 12345, max_access: 20000 })).toEqual({ text: '9999+', title: '12345（上限 20000）' });
    expect(formatShareAccess({ access_count: Number.NaN, max_access: null })).toEqual({ text: '0', title: '0' });
    expect(formatShareAccess({ access_count: 3.7 })).toEqual({ text: '3', title: '3' });
  });

  it('marks a share expired by status or by a passed expiry', () => {
    expect(isExpiredShare({ status: 'active', expire_at: new Date(NOW - 1000).toISOString() }, NOW)).toBe(true);
    expect(isExpiredShare({ status: 'expired', expire_at: null }, NOW)).toBe(true);
    expect(isExpiredShare({ status: 'active', expire_at: new Date(NOW + 1000).toISOString() }, NOW)).toBe(false);
  });

  it('writes the expiry with the year only outside the current one', () => {
    expect(formatShareExpire(null, NOW)).toBe('长期有效');
    expect(formatShareExpire('soon', NOW)).toBe('—');
    expect(formatShareExpire(new Date(2025, 0, 8, 9, 30).toISOString(), NOW)).toBe('01-08 09:30');
    expect(formatShareExpire(new Date(2026, 0, 8, 9, 30).toISOString(), NOW)).toBe('2026-01-08 09:30');
  });

  it('labels the statuses and keeps an unknown one as it is', () => {
    expect(['active', 'revoked', 'expired', 'paused'].map(shareStatusLabel)).toEqual(['生效中', '已撤销', '已过期', 'paused']);
  });
});
