import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WsEnvelope } from '@harbex/shared';
import { coalesceBursts, eventNodeIds } from '../src/realtime/bursts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const notice = (event: string, id: string): WsEnvelope => ({ type: 'event', event, data: { node_id: id }, seq: Number(id) || 0 });

function folded() {
  const got: string[] = [];
  const bursts = coalesceBursts((e) => got.push(`${e.event} ${e.data.node_id}`), { firstWindowMs: 1000, longestWindowMs: 8000 });
  return { got, bursts };
}

describe('coalesceBursts', () => {
  it('passes a lone notice at once, and the next one after a quiet window at once too', () => {
    const { got, bursts } = folded();
    bursts.push(notice('node.created', '1'));
    expect(got).toEqual(['node.created 1']);
    vi.advanceTimersByTime(1000);
    bursts.push(notice('node.created', '2'));
    expect(got).toEqual(['node.created 1', 'node.created 2']);
  });

  it('folds a long burst of one name into a few deliveries, the last notice always among them', () => {
    const { got, bursts } = folded();
    // A thousand uploads over six minutes, one finished every 360 ms.
    for (let i = 1; i <= 1000; i++) {
      bursts.push(notice('node.created', String(i)));
      vi.advanceTimersByTime(360);
    }
    vi.advanceTimersByTime(8000);
    expect(got[0]).toBe('node.created 1');
    expect(got.at(-1)).toBe('node.created 1000');
    expect(got.length).toBeLessThan(60);
    expect(got.length).toBeGreaterThan(40);
  });

  it('keeps names apart and lets notices that are not list reloads through every time', () => {
    const { got, bursts } = folded();
    for (const e of [notice('node.created', '1'), notice('node.created', '2'), notice('node.deleted', '3'), notice('session.revoked', ''), notice('session.revoked', ''), notice('node.created', '4')]) bursts.push(e);
    expect(got).toEqual(['node.created 1', 'node.deleted 3', 'session.revoked ', 'session.revoked ']);
    vi.advanceTimersByTime(1000);
    expect(got.slice(4)).toEqual(['node.created 4']);
    bursts.stop();
    bursts.push(notice('node.created', '5'));
    expect(got.at(-1)).toBe('node.created 5');
  });

  it('hands on every node of a burst with the notice that stands for it, so the one in its middle is heard', () => {
    const got: string[][] = [];
    const bursts = coalesceBursts((e) => got.push(eventNodeIds(e)), { firstWindowMs: 1000, longestWindowMs: 8000 });
    for (const id of ['A', 'X', 'Z']) {
      bursts.push(notice('node.updated', id));
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(1000);
    expect(got).toEqual([['A'], ['X', 'Z']]);
    // The next window starts afresh: what was handed on is not carried again.
    bursts.push(notice('node.updated', 'B'));
    bursts.push(notice('node.updated', 'C'));
    vi.advanceTimersByTime(2000);
    expect(got.slice(2)).toEqual([['B', 'C']]);
  });
});
