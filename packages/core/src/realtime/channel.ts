// What the interfaces subscribe to: the WebSocket client, switched to the long poll where the
// host drops WebSockets, and the 5-minute fallback refresh whenever neither works. A channel that
// gave up tries again when the browser comes online or the service answers a request, so a window
// left open all day does not stay on the fallback after one outage.

import { WS_HEARTBEAT, WS_TYPE, type RealtimeStatus, type WaitPayload, type WsEnvelope } from '@harbex/shared';
import { connectionBack, onConnectionBack, onServiceAnswer } from '../connection';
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
  /** Calls `again` once when the way to the service looks back; answers the cancel. */
  whenBack?: (again: () => void) => () => void;
}

/** The browser's `online`, the channel's page-wide signal, or any answer of the service. */
function pageWhenBack(again: () => void): () => void {
  const stops = [onConnectionBack(again), onServiceAnswer(again)];
  return () => stops.forEach((stop) => stop());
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

  const awaitReturn = (again: () => void) => {
    stopWaiting?.();
    stopWaiting = (options.whenBack ?? pageWhenBack)(() => {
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
      onReset: () => options.onFallbackTick(),
      onStatus: (status) => {
        if (switched) return;
        setStatus(status);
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
        awaitReturn(() => client?.resume());
      },
    });
    client.start();
  }

  return () => {
    switched = true;
    stopWaiting?.();
    client?.stop();
    stopPoll?.();
    if (fallback !== null) timers.clearInterval(fallback);
    fallback = null;
    left = true;
  };
}
