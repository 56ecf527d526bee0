// The reconnecting WebSocket client. One client belongs to one signed-in page view; it is never
// a global singleton.

import { WS_HEARTBEAT, WS_TYPE, type RealtimeStatus, type WsEnvelope } from '@harbex/shared';

export interface RealtimeSocket {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}

export interface RealtimeTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const pageTimers: RealtimeTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export interface RealtimeClientOptions {
  url: string;
  socketFactory?: (url: string) => RealtimeSocket;
  timers?: RealtimeTimers;
  /** For hosts without cookies; browsers and the desktop shell send none. */
  token?: string | null | (() => string | null | undefined);
  /** Events ordered by `seq` and without duplicates. */
  onEvent?: (envelope: WsEnvelope) => void;
  onStatus?: (status: RealtimeStatus) => void;
  /** The service said something on the channel: an event or the answer to a ping. */
  onAnswer?: () => void;
  onGiveUp?: (reason: string) => void;
  /** A gap in `seq` was given up on: reload everything, the missing events will not come. */
  onReset?: () => void;
  now?: () => number;
  /** Out-of-order events held at most while waiting for a gap to fill. */
  maxBuffered?: number;
  gapTimeoutMs?: number;
  /** How long a new client gathers numbered events before the lowest becomes its starting point. */
  settleMs?: number;
}

const OPEN = 1;
const CONNECTING = 0;
/**
 * The service numbers one sequence per user across all of their connections, so a page that
 * starts afresh meets numbers far above 1; a short wait lets an earlier number overtaken in
 * flight still come first.
 */
export const FIRST_EVENT_SETTLE_MS = 300;
export const PING_TEXT = JSON.stringify({ type: WS_TYPE.PING, event: '', data: {}, seq: 0 });

export class RealtimeClient {
  private readonly opts: RealtimeClientOptions;
  private readonly timers: RealtimeTimers;
  private readonly now: () => number;
  private socket: RealtimeSocket | null = null;
  private pingTimer: unknown = null;
  private retryTimer: unknown = null;
  private gapTimer: unknown = null;
  private settleTimer: unknown = null;
  private retries = 0;
  private firstFailureAt: number | null = null;
  private stopped = false;
  private lastSeq = 0;
  /** No numbered event applied yet: where the service's numbering stands is not known. */
  private based = false;
  private buffer: WsEnvelope[] = [];
  private status: RealtimeStatus = 'idle';

  constructor(options: RealtimeClientOptions) {
    this.opts = options;
    this.timers = options.timers ?? pageTimers;
    this.now = options.now ?? (() => Date.now());
  }

  getState(): RealtimeStatus {
    return this.status;
  }

  /** Connects; idempotent. */
  start(): void {
    this.stopped = false;
    if (this.socket && (this.socket.readyState === CONNECTING || this.socket.readyState === OPEN)) return;
    if (this.retryTimer !== null) return;
    this.connect();
  }

  /**
   * Starts a fresh streak at once, whatever streak is under way (after a give-up, or the way to
   * the service has just come back, when a retry still waiting out its backoff would only keep
   * the page on the fallback); the limits bound this streak as they bound the first.
   */
  retryNow(): void {
    if (this.stopped) return;
    if (this.socket && (this.socket.readyState === CONNECTING || this.socket.readyState === OPEN)) return;
    this.clear('retryTimer');
    this.retries = 0;
    this.firstFailureAt = null;
    this.connect();
  }

  /** Disconnects for good. */
  stop(): void {
    this.stopped = true;
    this.stopPing();
    this.clear('retryTimer');
    this.clear('gapTimer');
    this.clear('settleTimer');
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
      try {
        socket.close();
      } catch {
        // Already gone.
      }
    }
    this.setStatus('closed');
  }

  private setStatus(status: RealtimeStatus): void {
    if (status === this.status) return;
    this.status = status;
    this.opts.onStatus?.(status);
  }

  private clear(name: 'retryTimer' | 'gapTimer' | 'settleTimer'): void {
    if (this[name] !== null) this.timers.clearTimeout(this[name]);
    this[name] = null;
  }

  private address(): string {
    const raw = typeof this.opts.token === 'function' ? this.opts.token() : this.opts.token;
    if (!raw) return this.opts.url;
    return `${this.opts.url}${this.opts.url.includes('?') ? '&' : '?'}token=${encodeURIComponent(raw)}`;
  }

  private connect(): void {
    this.setStatus(this.retries === 0 ? 'connecting' : 'reconnecting');
    let socket: RealtimeSocket;
    try {
      socket = (this.opts.socketFactory ?? ((url) => new WebSocket(url) as unknown as RealtimeSocket))(this.address());
    } catch {
      this.scheduleRetry('创建连接失败');
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (socket !== this.socket) return;
      this.retries = 0;
      this.firstFailureAt = null;
      this.setStatus('open');
      this.startPing();
    };
    socket.onmessage = (event) => {
      if (socket === this.socket) this.receive(event?.data);
    };
    // The platform gives no reason and a close always follows; counting both would count one
    // failure twice.
    socket.onerror = () => undefined;
    socket.onclose = () => {
      // An old socket's close can arrive after a new socket's open.
      if (socket !== this.socket) return;
      this.stopPing();
      this.socket = null;
      if (this.stopped) this.setStatus('closed');
      else this.scheduleRetry('连接关闭');
    };
  }

  /** Without a ping, NAT devices and proxies drop idle connections that still look open. */
  private startPing(): void {
    this.stopPing();
    this.pingTimer = this.timers.setInterval(() => {
      if (this.socket?.readyState === OPEN) this.socket.send(PING_TEXT);
    }, WS_HEARTBEAT.intervalSeconds * 1000);
  }

  private stopPing(): void {
    if (this.pingTimer !== null) this.timers.clearInterval(this.pingTimer);
    this.pingTimer = null;
  }

  /** Attempts and time are both capped, so a wobbling service is not flooded by every client. */
  private scheduleRetry(reason: string): void {
    if (this.stopped || this.retryTimer !== null) return;
    if (this.firstFailureAt === null) this.firstFailureAt = this.now();
    const streak = this.now() - this.firstFailureAt;
    if (this.retries >= WS_HEARTBEAT.maxRetries || streak > WS_HEARTBEAT.retryWindowSeconds * 1000) {
      this.setStatus('closed');
      this.opts.onGiveUp?.(reason);
      return;
    }
    const delay = Math.min(30000, 1000 * 2 ** this.retries);
    this.retryTimer = this.timers.setTimeout(() => {
      this.retryTimer = null;
      this.retries++;
      this.setStatus('reconnecting');
      this.connect();
    }, delay);
  }

  private receive(raw: unknown): void {
    if (typeof raw !== 'string') return;
    let message: WsEnvelope;
    try {
      message = JSON.parse(raw);
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null || typeof message.type !== 'string') return;
    this.opts.onAnswer?.();
    if (message.type === WS_TYPE.PONG) return;
    const seq = message.seq;
    if (typeof seq !== 'number' || !(seq > 0)) {
      this.opts.onEvent?.(message);
      return;
    }
    if (seq <= this.lastSeq || this.buffer.some((held) => held.seq === seq)) return;
    this.buffer.push(message);
    this.buffer.sort((a, b) => a.seq - b.seq);
    if (!this.based) {
      if (this.buffer[0].seq !== this.lastSeq + 1 && this.buffer.length <= this.bufferBound()) {
        if (this.settleTimer === null) this.settleTimer = this.timers.setTimeout(() => this.settle(), this.opts.settleMs ?? FIRST_EVENT_SETTLE_MS);
        return;
      }
      this.settle();
      return;
    }
    this.drain();
  }

  private bufferBound(): number {
    return this.opts.maxBuffered ?? 64;
  }

  /** The lowest number gathered is where this client starts: nothing before it was missed. */
  private settle(): void {
    this.clear('settleTimer');
    this.based = true;
    if (this.buffer.length) this.lastSeq = Math.max(this.lastSeq, this.buffer[0].seq - 1);
    this.drain();
  }

  private drain(): void {
    while (this.buffer.length && this.buffer[0].seq === this.lastSeq + 1) {
      const next = this.buffer.shift()!;
      this.lastSeq = next.seq;
      this.opts.onEvent?.(next);
    }
    if (this.buffer.length === 0) {
      this.clear('gapTimer');
    } else if (this.buffer.length > this.bufferBound()) {
      this.skipGap();
    } else if (this.gapTimer === null) {
      this.gapTimer = this.timers.setTimeout(() => {
        this.gapTimer = null;
        this.skipGap();
      }, this.opts.gapTimeoutMs ?? 10000);
    }
  }

  /**
   * A gap that does not fill in bounded time or space will not: the caller reloads everything
   * and the held events are applied, so nothing waits forever behind a connected status.
   */
  private skipGap(): void {
    this.clear('gapTimer');
    const held = this.buffer;
    this.buffer = [];
    this.opts.onReset?.();
    for (const message of held) {
      this.lastSeq = message.seq;
      this.opts.onEvent?.(message);
    }
  }
}
