import { describe, expect, it } from 'vitest';
import { formatSpeed, pushSpeed, speedLabel } from '../../src/transfers/speed';

describe('pushSpeed', () => {
  it('anchors, waits 800 ms, smooths, and keeps the last speed through a stall', () => {
    let w = pushSpeed(undefined, 0, 1000);
    expect(w).toEqual({ anchorAt: 1000, anchorBytes: 0 });
    expect(pushSpeed(w, 5000, 1799)).toBe(w);
    w = pushSpeed(w, 8000, 1800);
    expect(w).toEqual({ anchorAt: 1800, anchorBytes: 8000, bps: 10_000 });
    w = pushSpeed(w, 8000 + 20_000, 2800);
    expect(w.bps).toBeCloseTo(0.6 * 10_000 + 0.4 * 20_000);
    const stalled = pushSpeed(w, 28_000, 4000);
    expect(stalled).toEqual({ anchorAt: 4000, anchorBytes: 28_000, bps: w.bps });
  });
});

describe('speedLabel', () => {
  it.each([
    [undefined, false, ''],
    [1000, false, ''],
    [undefined, true, '计算中'],
    [0, true, '计算中'],
    [-5, true, '计算中'],
    [Number.NaN, true, '计算中'],
    [Number.POSITIVE_INFINITY, true, '计算中'],
    [1536, true, '1.5 KB/s'],
  ])('reads %s (active %s) as %j', (bps, active, text) => {
    expect(speedLabel(bps, active)).toBe(text);
  });

  it('formats a speed as a size per second', () => {
    expect(formatSpeed(3 * 1024 * 1024)).toBe('3 MB/s');
  });
});
