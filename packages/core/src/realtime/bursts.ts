// Realtime refreshes in bursts: an upload of a thousand files makes a thousand "node.created"
// notices, and each would reload every list. Events of one name pass at once when they come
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

interface Lane {
  timer: unknown;
  windowMs: number;
  held: WsEnvelope | null;
}

/** Wraps `deliver`; answers the wrapped function and a stop that drops whatever is held. */
export function coalesceBursts(deliver: (envelope: WsEnvelope) => void, options: BurstOptions = {}): { push: (envelope: WsEnvelope) => void; stop: () => void } {
  const timers = options.timers ?? pageTimers;
  const first = options.firstWindowMs ?? BURST_FIRST_WINDOW_MS;
  const longest = options.longestWindowMs ?? BURST_LONGEST_WINDOW_MS;
  const lanes = new Map<string, Lane>();

  const open = (name: string, lane: Lane) => {
    lane.timer = timers.setTimeout(() => {
      const held = lane.held;
      if (!held) {
        lanes.delete(name);
        return;
      }
      lane.held = null;
      lane.windowMs = Math.min(longest, lane.windowMs * 2);
      deliver(held);
      open(name, lane);
    }, lane.windowMs);
  };

  const push = (envelope: WsEnvelope) => {
    if (!foldsInBursts(envelope.event)) {
      deliver(envelope);
      return;
    }
    const lane = lanes.get(envelope.event);
    if (lane) {
      lane.held = envelope;
      return;
    }
    const fresh: Lane = { timer: null, windowMs: first, held: null };
    lanes.set(envelope.event, fresh);
    deliver(envelope);
    open(envelope.event, fresh);
  };

  const stop = () => {
    for (const lane of lanes.values()) timers.clearTimeout(lane.timer);
    lanes.clear();
  };

  return { push, stop };
}
