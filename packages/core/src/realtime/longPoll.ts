// The long poll, for hosts that drop WebSockets: one request hanging at the service at a time.

import { isCapabilityError, type RealtimeStatus, type WaitPayload, type WsEnvelope } from '@harbex/shared';
import { ApiError, messageOf } from '../http';

export interface HttpRealtimeOptions {
  wait: (after: number) => Promise<WaitPayload>;
  onEvent: (envelope: WsEnvelope) => void;
  /** The cursor could not be served: the caller's full refresh. */
  onReset: () => void;
  onStatus: (status: RealtimeStatus) => void;
  onPolling: (polling: boolean) => void;
  /** `final`: the service has no realtime for this user; trying again would not help. */
  onGiveUp: (reason: string, final: boolean) => void;
  /** A request answered again after failed ones: the way to the service is back. */
  onBack?: () => void;
  now?: () => number;
}

/** A request cut after hanging this long was no failure: the events stay buffered at the service. */
const SLOW_CUT_MS = 5000;
const MAX_FAILURES = 5;

export function runHttpRealtime(options: HttpRealtimeOptions): () => void {
  const now = options.now ?? (() => Date.now());
  let stopped = false;
  let wake: (() => void) | null = null;
  const sleep = (ms: number) =>
    new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, ms);
      wake = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  const giveUp = (reason: string, final: boolean) => {
    options.onStatus('closed');
    options.onPolling(true);
    options.onGiveUp(reason, final);
  };

  void (async () => {
    let after = 0;
    let failures = 0;
    options.onStatus('connecting');
    while (!stopped) {
      const startedAt = now();
      // The request is hanging at the service at once; waiting for its answer to say so would
      // show "connecting" for tens of seconds.
      options.onPolling(false);
      options.onStatus('open');
      try {
        const reply = await options.wait(after);
        if (stopped) return;
        if (failures > 0) options.onBack?.();
        failures = 0;
        if (reply?.reset) options.onReset();
        for (const item of Array.isArray(reply?.events) ? reply.events : []) {
          if (item?.type === 'event') options.onEvent(item);
          if (typeof item?.seq === 'number' && item.seq > after) after = item.seq;
        }
        if (typeof reply?.next === 'number' && reply.next > after) after = reply.next;
      } catch (error) {
        if (stopped) return;
        if (error instanceof ApiError && isCapabilityError(error.code)) {
          giveUp(error.message, true);
          return;
        }
        if (now() - startedAt >= SLOW_CUT_MS) continue;
        failures++;
        if (failures >= MAX_FAILURES) {
          giveUp(messageOf(error) || '实时通道连接失败', false);
          return;
        }
        options.onStatus('reconnecting');
        await sleep(Math.min(30000, 1000 * 2 ** (failures - 1)));
      }
    }
  })();

  return () => {
    stopped = true;
    wake?.();
  };
}
