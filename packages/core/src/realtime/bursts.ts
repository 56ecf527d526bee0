// Reloads in bursts: an upload of a thousand files makes a thousand "node.created" notices and
// as many finished files, and each would reload every list. Events of one name pass at once when they come
// alone; while more of the same name follow, one is held and passed at the end of a window that
// doubles while the burst lasts, so a long burst reloads each list every few seconds, not once a
// file, and the last notice of a burst always gets through.

import { isRefreshEvent, WS_EVENT, type WsEnvelope } from '@harbex/shared';
import { pageTimers, type RealtimeTimers } from './client';

export const BURST_FIRST_WINDOW_MS = 1000;
export const BURST_LONGEST_WINDOW_MS = 8000;

export interface BurstOptions {
  timers?: RealtimeTimers;
  firstWindowMs?: number;
  longestWindowMs?: number;
}

/** Notices that only make lists reload: the ones a burst may fold together. */
export function foldsInBursts(name: string): boolean {
  return isRefreshEvent(name) || name === WS_EVENT.NOTIFICATION;
}

interface Lane<T> {
  timer: unknown;
  windowMs: number;
  held: { value: T } | null;
}

export interface Bursts<T> {
  push: (value: T) => void;
  /** Drops whatever is held. */
  stop: () => void;
}

/**
 * Wraps `deliver` so that values of one key fold in bursts; a value whose key is null passes
 * every time.
 */
export function foldBursts<T>(deliver: (value: T) => void, keyOf: (value: T) => string | null, options: BurstOptions = {}): Bursts<T> {
  const timers = options.timers ?? pageTimers;
  const first = options.firstWindowMs ?? BURST_FIRST_WINDOW_MS;
  const longest = options.longestWindowMs ?? BURST_LONGEST_WINDOW_MS;
  const lanes = new Map<string, Lane<T>>();

  const open = (key: string, lane: Lane<T>) => {
    lane.timer = timers.setTimeout(() => {
      const held = lane.held;
      if (!held) {
        lanes.delete(key);
        return;
      }
      lane.held = null;
      lane.windowMs = Math.min(longest, lane.windowMs * 2);
      deliver(held.value);
      open(key, lane);
    }, lane.windowMs);
  };

  const push = (value: T) => {
    const key = keyOf(value);
    if (key === null) {
      deliver(value);
      return;
    }
    const lane = lanes.get(key);
    if (lane) {
      lane.held = { value };
      return;
    }
    const fresh: Lane<T> = { timer: null, windowMs: first, held: null };
    lanes.set(key, fresh);
    deliver(value);
    open(key, fresh);
  };

  const stop = () => {
    for (const lane of lanes.values()) timers.clearTimeout(lane.timer);
    lanes.clear();
  };

  return { push, stop };
}

/** Realtime notices folded by name: only those that merely reload lists. */
export function coalesceBursts(deliver: (envelope: WsEnvelope) => void, options: BurstOptions = {}): Bursts<WsEnvelope> {
  return foldBursts(deliver, (envelope) => (foldsInBursts(envelope.event) ? envelope.event : null), options);
}
