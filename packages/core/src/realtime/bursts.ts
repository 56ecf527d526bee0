// Reloads in bursts: an upload of a thousand files makes a thousand "node.created" notices and
// as many finished files, and each would reload every list. Events of one name pass at once when they come
// alone; while more of the same name follow, one is held and passed at the end of a window that
// doubles while the burst lasts, so a long burst reloads each list every few seconds, not once a
// file, and the last notice of a burst always gets through. The held notice carries the nodes of
// every notice it stands for, so that what shows one node (an open preview) still hears of it.

import { isRefreshEvent, WS_EVENT, type WsEnvelope } from '@harbex/shared';
import { pageTimers, type RealtimeTimers } from './client';

export const BURST_FIRST_WINDOW_MS = 1000;
export const BURST_LONGEST_WINDOW_MS = 8000;

export interface BurstOptions<T = unknown> {
  timers?: RealtimeTimers;
  /** The value to hold when `next` arrives while `held` is held; `next` by default. */
  merge?: (held: T, next: T) => T;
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
export function foldBursts<T>(deliver: (value: T) => void, keyOf: (value: T) => string | null, options: BurstOptions<T> = {}): Bursts<T> {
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
      lane.held = { value: lane.held && options.merge ? options.merge(lane.held.value, value) : value };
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

/** The key under which a folded notice lists the nodes of the notices it stands for. */
const FOLDED_NODES = 'node_ids';

/** The nodes a notice is about: its own `node_id`, and those of the notices folded into it. */
export function eventNodeIds(envelope: WsEnvelope): string[] {
  const data = envelope.data as Record<string, unknown> | null | undefined;
  const ids = new Set<string>();
  const folded = data?.[FOLDED_NODES];
  if (Array.isArray(folded)) for (const id of folded) if (typeof id === 'string' && id) ids.add(id);
  if (typeof data?.node_id === 'string' && data.node_id) ids.add(data.node_id);
  return [...ids];
}

/** The later notice, carrying the nodes of both. */
function mergeNotices(held: WsEnvelope, next: WsEnvelope): WsEnvelope {
  const ids = new Set([...eventNodeIds(held), ...eventNodeIds(next)]);
  return { ...next, data: { ...(next.data ?? {}), [FOLDED_NODES]: [...ids] } };
}

/** Realtime notices folded by name: only those that merely reload lists. */
export function coalesceBursts(deliver: (envelope: WsEnvelope) => void, options: Omit<BurstOptions<WsEnvelope>, 'merge'> = {}): Bursts<WsEnvelope> {
  return foldBursts(deliver, (envelope) => (foldsInBursts(envelope.event) ? envelope.event : null), { ...options, merge: mergeNotices });
}
