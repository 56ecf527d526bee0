// What the interfaces subscribe to: the WebSocket client, switched to the long poll where the
// host drops WebSockets, and the 5-minute fallback refresh whenever neither works. A WebSocket
// that gave up tries again on a schedule that doubles with each give-up, so a window left open
// all day does not stay on the fallback after one outage, yet a proxy that refuses upgrades while
// requests pass is not met with a streak of handshakes after every answered request. When the way
// to the service comes back (the browser online again, or the first answer after the service was
// out of reach) it tries at once, whatever streak is under way.

import { WS_HEARTBEAT, WS_TYPE, type RealtimeStatus, type WaitPayload, type WsEnvelope } from '@harbex/shared';
import { connectionBack, noteServiceReply, onConnectionBack, onServiceAnswer } from '../connection';
import { eventsApi } from '../runtime/client';
import { shellDropsWebSocket } from '../runtime/hosts';
import { realtimeUrl } from '../runtime/links';
import { pageTimers, RealtimeClient, type RealtimeSocket, type RealtimeTimers } from './client';
import { runHttpRealtime } from './longPoll';

export interface RealtimeState {
  status: RealtimeStatus;
  /** The 5-minute fallback refresh is running. */
  polling: boolean;
}

export interface RealtimeChannelOptions {
  onEvent: (envelope: WsEnvelope) => void;
  /** The caller's full refresh. */
  onFallbackTick: () => void;
  onGiveUp?: (reason: string) => void;
  onState: (state: RealtimeState) => void;
  url?: string;
  dropsWebSocket?: boolean;
  wait?: (after: number) => Promise<WaitPayload>;
  socketFactory?: (url: string) => RealtimeSocket;
  timers?: RealtimeTimers;
  now?: () => number;
  /** The channel works again after it had dropped; the page-wide signal by default. */
  onBack?: () => void;
}

/** The browser's `online`, the channel's page-wide signal, or any answer of the service. */
function pageWhenBack(again: () => void): () => void {
  const stops = [onConnectionBack(again), onServiceAnswer(again)];
  return () => stops.forEach((stop) => stop());
}

/** The wait before the streak that follows the first give-up; it doubles with each further one. */
export const COMEBACK_FIRST_MS = 60_000;
export const COMEBACK_LONGEST_MS = 30 * 60_000;

/** The wait after the `giveUps`-th give-up in a row. */
export function comebackDelay(giveUps: number): number {
  return Math.min(COMEBACK_LONGEST_MS, COMEBACK_FIRST_MS * 2 ** Math.max(0, giveUps - 1));
}

/** A socket that lived less than this counts as a fast close, the IM macOS shell's sign. */
const FAST_CLOSE_MS = 1000;
const FAST_CLOSES_TO_SWITCH = 2;

/** Wraps a socket to see when it opened and closed, before the client sees it. */
function watched(real: RealtimeSocket, onOpen: () => void, onClose: () => void): RealtimeSocket {
  const proxy: RealtimeSocket = {
    get readyState() {
      return real.readyState;
    },
    send: (data) => real.send(data),
    close: (code, reason) => real.close(code, reason),
    onopen: null,
    onmessage: null,
    onerror: null,
    onclose: null,
  };
  real.onopen = (event) => {
    onOpen();
    proxy.onopen?.(event);
  };
  real.onmessage = (event) => proxy.onmessage?.(event);
  real.onerror = (event) => proxy.onerror?.(event);
  real.onclose = (event) => {
    onClose();
    proxy.onclose?.(event);
  };
  return proxy;
}

export function startRealtimeChannel(options: RealtimeChannelOptions): () => void {
  const timers = options.timers ?? pageTimers;
  const now = options.now ?? (() => Date.now());
  const state: RealtimeState = { status: 'idle', polling: false };
  let left = false;
  let switched = false;
  let fallback: unknown = null;
  let client: RealtimeClient | null = null;
  let stopPoll: (() => void) | null = null;
  let stopWaiting: (() => void) | null = null;
  let stopComeback: (() => void) | null = null;

  const awaitReturn = (again: () => void) => {
    stopWaiting?.();
    stopWaiting = pageWhenBack(() => {
      stopWaiting?.();
      stopWaiting = null;
      if (!left) again();
    });
  };

  const publish = () => options.onState({ ...state });
  const setPolling = (polling: boolean) => {
    if (left || state.polling === polling) return;
    state.polling = polling;
    if (polling) {
      fallback = timers.setInterval(() => options.onFallbackTick(), WS_HEARTBEAT.fallbackPollMs);
    } else if (fallback !== null) {
      timers.clearInterval(fallback);
      fallback = null;
    }
    publish();
  };
  const setStatus = (status: RealtimeStatus) => {
    if (left) return;
    state.status = status;
    if (status === 'open' && state.polling) setPolling(false);
    publish();
  };
  const deliver = (envelope: WsEnvelope) => {
    if (!left && envelope.type === WS_TYPE.EVENT) options.onEvent(envelope);
  };

  const longPoll = () => {
    stopPoll = runHttpRealtime({
      wait: options.wait ?? ((after) => eventsApi.wait(after)),
      onEvent: deliver,
      onReset: () => options.onFallbackTick(),
      onStatus: setStatus,
      onPolling: setPolling,
      onGiveUp: (reason, final) => {
        options.onGiveUp?.(reason);
        if (!final) awaitReturn(longPoll);
      },
      onBack: () => (options.onBack ?? connectionBack)(),
      now,
    });
  };

  if (options.dropsWebSocket ?? shellDropsWebSocket()) {
    longPoll();
  } else {
    let fastCloses = 0;
    let dropped = false;
    // Give-ups since the socket was last open, and when the next streak is due.
    let giveUps = 0;
    let dueAt: number | null = null;
    let comeback: unknown = null;
    const cancelComeback = () => {
      if (comeback !== null) timers.clearTimeout(comeback);
      comeback = null;
      dueAt = null;
    };
    const comeBackNow = () => {
      cancelComeback();
      if (!left && !switched) client?.retryNow();
    };
    const stopWatching = [
      onConnectionBack(comeBackNow),
      // A timer of a page in the background may fire late; an answer that finds the streak due
      // starts it then.
      onServiceAnswer(() => {
        if (dueAt !== null && now() >= dueAt) comeBackNow();
      }),
    ];
    stopComeback = () => {
      stopWatching.forEach((stop) => stop());
      cancelComeback();
    };
    const makeSocket = options.socketFactory ?? ((url: string) => new WebSocket(url) as unknown as RealtimeSocket);
    const factory = (url: string) => {
      let openedAt: number | null = null;
      return watched(
        makeSocket(url),
        () => {
          openedAt = now();
        },
        () => {
          if (openedAt === null || switched || left) return;
          fastCloses = now() - openedAt >= FAST_CLOSE_MS ? 0 : fastCloses + 1;
          if (fastCloses >= FAST_CLOSES_TO_SWITCH) {
            switched = true;
            client?.stop();
            longPoll();
          }
        },
      );
    };
    client = new RealtimeClient({
      url: options.url ?? realtimeUrl(),
      socketFactory: factory,
      timers,
      now,
      onEvent: deliver,
      // The channel's own traffic is an answer like a request's: what failed while the service
      // was away loads again on it, though no request is due (a listing kept behind a proxy's 502
      // page while the channel stayed up).
      onAnswer: () => noteServiceReply(),
      onReset: () => options.onFallbackTick(),
      onStatus: (status) => {
        if (switched) return;
        setStatus(status);
        if (status === 'open') giveUps = 0;
        if (status === 'reconnecting') dropped = true;
        if (status === 'open' && dropped) {
          dropped = false;
          (options.onBack ?? connectionBack)();
        }
      },
      onGiveUp: (reason) => {
        if (switched) return;
        setPolling(true);
        options.onGiveUp?.(reason);
        giveUps++;
        const delay = comebackDelay(giveUps);
        cancelComeback();
        dueAt = now() + delay;
        comeback = timers.setTimeout(comeBackNow, delay);
      },
    });
    client.start();
  }

  return () => {
    switched = true;
    stopWaiting?.();
    stopComeback?.();
    client?.stop();
    stopPoll?.();
    if (fallback !== null) timers.clearInterval(fallback);
    fallback = null;
    left = true;
  };
}
