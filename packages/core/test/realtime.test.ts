import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WaitPayload, WsEnvelope } from '@harbex/shared';
import { connectionBack, noteServiceReply, onConnectionBack } from '../src/connection';
import { ApiError, NetworkError } from '../src/http';
import { startRealtimeChannel, type RealtimeState } from '../src/realtime/channel';
import { PING_TEXT, RealtimeClient } from '../src/realtime/client';
import { runHttpRealtime } from '../src/realtime/longPoll';
import { event, socketFactory } from './fakeSocket';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function client(extra: Partial<ConstructorParameters<typeof RealtimeClient>[0]> = {}) {
  const sockets = socketFactory();
  const events: WsEnvelope[] = [];
  const statuses: string[] = [];
  const giveUps: string[] = [];
  const c = new RealtimeClient({
    url: 'ws://127.0.0.1:17321/harbex/api/v1/ws',
    socketFactory: sockets.factory,
    onEvent: (e) => events.push(e),
    onStatus: (s) => statuses.push(s),
    onGiveUp: (r) => giveUps.push(r),
    ...extra,
  });
  return { c, sockets, events, statuses, giveUps, seqs: () => events.map((e) => e.seq) };
}

describe('RealtimeClient ordering', () => {
  it('applies events by seq, holds a gap, drops duplicates', () => {
    const t = client();
    t.c.start();
    const s = t.sockets.last();
    s.open();
    s.message(event(2));
    expect(t.seqs()).toEqual([]);
    s.message(event(2));
    s.message(event(1));
    expect(t.seqs()).toEqual([1, 2]);
    s.message(event(3));
    s.message(event(2));
    expect(t.seqs()).toEqual([1, 2, 3]);
  });

  it('delivers events without a positive seq at once, without moving the count', () => {
    const t = client();
    t.c.start();
    const s = t.sockets.last();
    s.open();
    s.message(event(0, 'notification.new'));
    s.message({ type: 'event', event: 'org.changed', data: {} });
    s.message(event(1));
    expect(t.events.map((e) => [e.event, e.seq])).toEqual([
      ['notification.new', 0],
      ['org.changed', undefined],
      ['node.updated', 1],
    ]);
  });

  it('ignores pongs and frames that are not text JSON with a type', () => {
    const t = client();
    t.c.start();
    const s = t.sockets.last();
    s.open();
    s.onmessage?.({ data: new ArrayBuffer(4) });
    s.message('{oops');
    s.message({ event: 'node.created', seq: 1 });
    s.message({ type: 'pong', event: '', data: {}, seq: 0 });
    expect(t.events).toEqual([]);
  });

  it('gives up on a gap that does not fill in time, resetting and applying what it held', () => {
    const onReset = vi.fn();
    const t = client({ onReset, gapTimeoutMs: 10000 });
    t.c.start();
    const s = t.sockets.last();
    s.open();
    s.message(event(1));
    s.message(event(3));
    s.message(event(5));
    vi.advanceTimersByTime(9999);
    expect(t.seqs()).toEqual([1]);
    vi.advanceTimersByTime(1);
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(t.seqs()).toEqual([1, 3, 5]);
    s.message(event(6));
    s.message(event(4));
    expect(t.seqs()).toEqual([1, 3, 5, 6]);
    expect(t.c.getState()).toBe('open');
  });

  it('gives up on a gap once too many events wait behind it', () => {
    const onReset = vi.fn();
    const t = client({ onReset, maxBuffered: 3 });
    t.c.start();
    const s = t.sockets.last();
    s.open();
    s.message(event(1));
    for (const seq of [3, 4, 5]) s.message(event(seq));
    expect(onReset).not.toHaveBeenCalled();
    s.message(event(6));
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(t.seqs()).toEqual([1, 3, 4, 5, 6]);
  });

  // The service's numbering runs on across page loads: a new client is live from its first event.
  it.each<[string, [number, number][], number[], number[]]>([
    ['a lone first event far into the numbering', [[0, 4071]], [4071], [4071]],
    ['an earlier number overtaken in flight', [[0, 4072], [120, 4071], [10, 4073]], [4071, 4072, 4073], [4071, 4072, 4073]],
    ['a number that arrives after settling is a gap as ever', [[0, 4072], [400, 4074]], [4072], [4072]],
  ])('takes its starting number from the first events: %s', (_, arrivals, atSettle, after) => {
    const onReset = vi.fn();
    const t = client({ onReset, settleMs: 300 });
    t.c.start();
    const s = t.sockets.last();
    s.open();
    const start = Date.now();
    for (const [wait, seq] of arrivals) {
      vi.advanceTimersByTime(wait);
      s.message(event(seq));
    }
    vi.advanceTimersByTime(Math.max(0, start + 300 - Date.now()));
    expect(t.seqs()).toEqual(atSettle);
    vi.advanceTimersByTime(1000);
    expect(t.seqs()).toEqual(after);
    expect(onReset).not.toHaveBeenCalled();
  });

  it('keeps its numbering across reconnects once it has started', () => {
    const t = client({ settleMs: 300 });
    t.c.start();
    t.sockets.last().open();
    t.sockets.last().message(event(50));
    vi.advanceTimersByTime(300);
    t.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    const s = t.sockets.last();
    s.open();
    s.message(event(52));
    vi.advanceTimersByTime(300);
    expect(t.seqs()).toEqual([50]);
    s.message(event(51));
    expect(t.seqs()).toEqual([50, 51, 52]);
  });
});

describe('RealtimeClient connection', () => {
  it('puts a token into the address only when one is given, and pings every 30 s while open', () => {
    const plain = client();
    plain.c.start();
    expect(plain.sockets.last().url).toBe('ws://127.0.0.1:17321/harbex/api/v1/ws');
    const t = client({ url: 'wss://h/ws?x=1', token: () => 'a b' });
    t.c.start();
    const s = t.sockets.last();
    expect(s.url).toBe('wss://h/ws?x=1&token=a%20b');
    s.open();
    vi.advanceTimersByTime(30000 * 2);
    expect(s.sent).toEqual([PING_TEXT, PING_TEXT]);
    expect(JSON.parse(PING_TEXT)).toEqual({ type: 'ping', event: '', data: {}, seq: 0 });
    t.c.start();
    expect(t.sockets.sockets).toHaveLength(1);
  });

  it('retries after 1, 2, 4, 8 and 16 s and gives up once at the sixth failure', () => {
    const t = client();
    t.c.start();
    const delays: number[] = [];
    let last = Date.now();
    t.sockets.last().drop();
    for (let i = 0; i < 5; i++) {
      const before = t.sockets.sockets.length;
      while (t.sockets.sockets.length === before) vi.advanceTimersByTime(100);
      delays.push(Date.now() - last);
      last = Date.now();
      t.sockets.last().drop();
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000]);
    expect(t.giveUps).toEqual(['连接关闭']);
    expect(t.c.getState()).toBe('closed');
    vi.advanceTimersByTime(120000);
    expect(t.sockets.sockets).toHaveLength(6);
    expect(t.statuses).toEqual(['connecting', 'reconnecting', 'closed']);
  });

  it('starts the count afresh after an open', () => {
    const t = client();
    t.c.start();
    t.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    t.sockets.last().drop();
    vi.advanceTimersByTime(2000);
    t.sockets.last().open();
    t.sockets.last().drop();
    vi.advanceTimersByTime(999);
    expect(t.sockets.sockets).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(t.sockets.sockets).toHaveLength(4);
  });

  it('gives up when a failure streak is older than 300 s, even with retries left', () => {
    const t = client();
    t.c.start();
    t.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    // The second socket hangs while connecting, then fails long after the streak began.
    vi.advanceTimersByTime(300000);
    t.sockets.last().drop();
    expect(t.giveUps).toEqual(['连接关闭']);
    expect(t.sockets.sockets).toHaveLength(2);
  });

  it('schedules a retry when the socket cannot even be created', () => {
    let made = 0;
    const t = client({
      socketFactory: (url) => {
        if (++made === 1) throw new Error('bad address');
        return socketFactory().factory(url);
      },
    });
    t.c.start();
    expect(t.c.getState()).toBe('connecting');
    vi.advanceTimersByTime(1000);
    expect(made).toBe(2);
    expect(t.c.getState()).toBe('reconnecting');
  });

  it('ignores the late close of a replaced socket', () => {
    const t = client();
    t.c.start();
    const old = t.sockets.last();
    old.drop();
    vi.advanceTimersByTime(1000);
    const fresh = t.sockets.last();
    fresh.open();
    old.onclose?.({});
    vi.advanceTimersByTime(30000);
    expect(fresh.sent).toEqual([PING_TEXT]);
    expect(t.c.getState()).toBe('open');
  });

  it('stops for good: handlers detached, no retry, status closed', () => {
    const t = client();
    t.c.start();
    const s = t.sockets.last();
    s.open();
    t.c.stop();
    expect(s.closed).toBe(true);
    expect(s.onclose).toBeNull();
    vi.advanceTimersByTime(60000);
    expect(t.sockets.sockets).toHaveLength(1);
    expect(t.c.getState()).toBe('closed');
  });
});

describe('the long poll', () => {
  function poll(wait: (after: number) => Promise<WaitPayload>) {
    const log: string[] = [];
    const stop = runHttpRealtime({
      wait,
      onEvent: (e) => log.push(`event ${e.seq}`),
      onReset: () => log.push('reset'),
      onStatus: (s) => log.push(`status ${s}`),
      onPolling: (p) => p && log.push('polling'),
      onGiveUp: (r) => log.push(`give up ${r}`),
    });
    return { log, stop };
  }

  it('resets before delivering, moves the cursor, and hangs again at once', async () => {
    const afters: number[] = [];
    const replies: WaitPayload[] = [
      { reset: true, next: 0, events: [event(4) as WsEnvelope, { type: 'ping', event: '', data: {}, seq: 5 }] },
      { reset: false, next: 9, events: [] },
    ];
    const p = poll(async (after) => {
      afters.push(after);
      const reply = replies.shift();
      return reply ?? new Promise<WaitPayload>(() => undefined);
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(afters).toEqual([0, 5, 9]);
    expect(p.log.filter((l) => !l.startsWith('status'))).toEqual(['reset', 'event 4']);
    p.stop();
  });

  it('retries a slow cut at once, backs off quick failures 1, 2, 4 s, and gives up at the fifth', async () => {
    const starts: number[] = [];
    let n = 0;
    const p = poll(async () => {
      starts.push(Date.now());
      n++;
      if (n === 1) {
        await new Promise((r) => setTimeout(r, 28000));
        throw new Error('请求超时，请重试');
      }
      throw new Error('网络连接失败，请检查网络后重试');
    });
    await vi.advanceTimersByTimeAsync(60000);
    const gaps = starts.slice(1).map((t, i) => t - starts[i]);
    expect(gaps).toEqual([28000, 1000, 2000, 4000, 8000]);
    expect(p.log.at(-3)).toBe('status closed');
    expect(p.log.slice(-2)).toEqual(['polling', 'give up 网络连接失败，请检查网络后重试']);
    expect(starts).toHaveLength(6);
  });

  it('gives up at once on a capability code', async () => {
    const p = poll(async () => {
      throw new ApiError('实时通道未启用，请改用轮询', 11103, 501);
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.log.slice(-2)).toEqual(['polling', 'give up 实时通道未启用，请改用轮询']);
  });
});

describe('the channel', () => {
  function channel(extra: Partial<Parameters<typeof startRealtimeChannel>[0]> = {}) {
    const sockets = socketFactory();
    const states: RealtimeState[] = [];
    const ticks = vi.fn();
    const giveUps: string[] = [];
    const waits: number[] = [];
    const stop = startRealtimeChannel({
      url: 'ws://h/ws',
      dropsWebSocket: false,
      socketFactory: sockets.factory,
      onEvent: vi.fn(),
      onFallbackTick: ticks,
      onGiveUp: (r) => giveUps.push(r),
      onState: (s) => states.push(s),
      wait: (after) => {
        waits.push(after);
        return new Promise<WaitPayload>(() => undefined);
      },
      ...extra,
    });
    return { sockets, states, ticks, giveUps, waits, stop, state: () => states.at(-1) };
  }

  it('switches to the long poll after two fast closes in a row', async () => {
    const ch = channel();
    ch.sockets.last().open();
    vi.advanceTimersByTime(40);
    ch.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    ch.sockets.last().open();
    vi.advanceTimersByTime(40);
    ch.sockets.last().drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(ch.waits).toEqual([0]);
    vi.advanceTimersByTime(60000);
    expect(ch.sockets.sockets).toHaveLength(2);
    expect(ch.state()).toEqual({ status: 'open', polling: false });
    ch.stop();
  });

  it('keeps the WebSocket when a fast close is followed by a socket that lives 2 s', () => {
    const ch = channel();
    ch.sockets.last().open();
    vi.advanceTimersByTime(40);
    ch.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    ch.sockets.last().open();
    vi.advanceTimersByTime(2000);
    ch.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    ch.sockets.last().open();
    vi.advanceTimersByTime(40);
    ch.sockets.last().drop();
    expect(ch.waits).toEqual([]);
    expect(ch.sockets.sockets).toHaveLength(3);
    ch.stop();
  });

  it('after a give-up refreshes every 5 minutes until the channel opens again', () => {
    const ch = channel();
    ch.sockets.last().drop();
    for (const delay of [1000, 2000, 4000, 8000, 16000]) {
      vi.advanceTimersByTime(delay);
      ch.sockets.last().drop();
    }
    expect(ch.giveUps).toEqual(['连接关闭']);
    expect(ch.state()).toEqual({ status: 'closed', polling: true });
    vi.advanceTimersByTime(300000 * 2);
    expect(ch.ticks).toHaveBeenCalledTimes(2);
    ch.stop();
    vi.advanceTimersByTime(300000);
    expect(ch.ticks).toHaveBeenCalledTimes(2);
  });

  const exhaust = (ch: ReturnType<typeof channel>) => {
    ch.sockets.last().drop();
    for (const delay of [1000, 2000, 4000, 8000, 16000]) {
      vi.advanceTimersByTime(delay);
      ch.sockets.last().drop();
    }
  };

  it('after each give-up tries again on a schedule that doubles up to 30 minutes, answered requests or not', () => {
    const ch = channel();
    const waits: number[] = [];
    for (let streak = 0; streak < 8; streak++) {
      exhaust(ch);
      expect(ch.state()).toEqual({ status: 'closed', polling: true });
      const giveUpAt = Date.now();
      const before = ch.sockets.sockets.length;
      // Requests answered meanwhile start nothing before the streak is due.
      while (ch.sockets.sockets.length === before) {
        vi.advanceTimersByTime(1000);
        noteServiceReply();
      }
      waits.push(Date.now() - giveUpAt);
    }
    expect(waits).toEqual([60, 120, 240, 480, 960, 1800, 1800, 1800].map((s) => s * 1000));
    ch.sockets.last().open();
    // Open again: the next give-up waits the shortest time again.
    exhaust(ch);
    const made = ch.sockets.sockets.length;
    vi.advanceTimersByTime(60000);
    expect(ch.sockets.sockets).toHaveLength(made + 1);
    ch.stop();
    vi.advanceTimersByTime(3600000);
    expect(ch.sockets.sockets).toHaveLength(made + 1);
  });

  it('keeps hours of refused upgrades with a request answered every 30 s to a few streaks', () => {
    const ch = channel();
    const answers = setInterval(() => noteServiceReply(), 30000);
    // The proxy closes every handshake at once.
    const anHour = () => {
      const before = ch.sockets.sockets.length;
      for (let ms = 0; ms < 3600000; ms += 100) {
        const last = ch.sockets.last();
        if (last.readyState === 0) last.drop();
        vi.advanceTimersByTime(100);
      }
      return ch.sockets.sockets.length - before;
    };
    const first = anHour();
    const second = anHour();
    clearInterval(answers);
    console.log(`     handshakes in the first and the second hour of refused upgrades: ${first}, ${second}`);
    // Streaks of six: the first, then after 1, 2, 4, 8, 16 minutes, then every 30.
    expect(first).toBeLessThanOrEqual(36);
    expect(second).toBeLessThanOrEqual(12);
    ch.stop();
  });

  it.each<[string, () => void]>([
    ['the browser comes online', () => connectionBack()],
    ['the service answers after a request found it out of reach', () => (noteServiceReply(new NetworkError()), noteServiceReply())],
  ])('tries at once when %s, after a give-up and in the middle of a streak', (_, back) => {
    const ch = channel();
    exhaust(ch);
    back();
    vi.advanceTimersByTime(0);
    expect(ch.sockets.sockets).toHaveLength(7);
    ch.sockets.last().drop();
    // Waiting out the first retry's second; three more streaks' worth of failures.
    vi.advanceTimersByTime(1000);
    ch.sockets.last().drop();
    expect(ch.sockets.sockets).toHaveLength(8);
    back();
    vi.advanceTimersByTime(0);
    expect(ch.sockets.sockets).toHaveLength(9);
    ch.sockets.last().open();
    expect(ch.state()).toEqual({ status: 'open', polling: false });
    ch.stop();
    back();
    vi.advanceTimersByTime(0);
    expect(ch.sockets.sockets).toHaveLength(9);
  });

  it.each<[string, Error, number]>([
    ['quick failures', new Error('网络连接失败，请检查网络后重试'), 2],
    ['no realtime for the user', new ApiError('实时通道未启用，请改用轮询', 11103, 501), 1],
  ])('a long poll that gave up for %s polls again on an answer only when that can help', async (_, failure, rounds) => {
    let fail = true;
    const waits: number[] = [];
    const ch = channel({
      dropsWebSocket: true,
      wait: async (after) => {
        waits.push(after);
        if (fail) throw failure;
        return new Promise<WaitPayload>(() => undefined);
      },
    });
    await vi.advanceTimersByTimeAsync(60000);
    expect(ch.state()).toEqual({ status: 'closed', polling: true });
    const first = waits.length;
    fail = false;
    noteServiceReply();
    await vi.advanceTimersByTimeAsync(0);
    expect(waits.length > first ? 2 : 1).toBe(rounds);
    if (rounds === 2) expect(ch.state()).toEqual({ status: 'open', polling: false });
    ch.stop();
  });

  it('goes straight to the long poll where the host drops WebSockets', async () => {
    const ch = channel({ dropsWebSocket: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(ch.sockets.sockets).toHaveLength(0);
    expect(ch.waits).toEqual([0]);
    expect(ch.state()).toEqual({ status: 'open', polling: false });
    ch.stop();
  });

  it('says the connection is back when the socket opens again after a drop, not at its first open', () => {
    const onBack = vi.fn();
    const ch = channel({ onBack });
    ch.sockets.last().open();
    expect(onBack).not.toHaveBeenCalled();
    vi.advanceTimersByTime(5000);
    ch.sockets.last().drop();
    vi.advanceTimersByTime(1000);
    ch.sockets.last().drop();
    vi.advanceTimersByTime(2000);
    expect(onBack).not.toHaveBeenCalled();
    ch.sockets.last().open();
    expect(onBack).toHaveBeenCalledTimes(1);
    ch.stop();
  });

  it('says the connection is back when the long poll is answered again after failures', async () => {
    const onBack = vi.fn();
    let n = 0;
    const ch = channel({
      dropsWebSocket: true,
      onBack,
      wait: async () => {
        n++;
        if (n <= 2) throw new Error('网络连接失败，请检查网络后重试');
        if (n === 3) return { reset: false, next: 0, events: [] };
        return new Promise<WaitPayload>(() => undefined);
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(onBack).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(onBack).toHaveBeenCalledTimes(1);
    ch.stop();
  });

  it.each([
    ['an event', event(1, 'task.progress')],
    ['the answer to a ping', { type: 'pong', event: '', data: {}, seq: 0 }],
  ])('counts %s on the open channel as the service answering, so what failed while it was away loads again', (_, message) => {
    const ch = channel();
    ch.sockets.last().open();
    const back = vi.fn();
    const stop = onConnectionBack(back);
    noteServiceReply(new NetworkError());
    ch.sockets.last().message(message);
    vi.advanceTimersByTime(0);
    expect(back).toHaveBeenCalledTimes(1);
    ch.sockets.last().message(message);
    vi.advanceTimersByTime(0);
    expect(back).toHaveBeenCalledTimes(1);
    stop();
    ch.stop();
  });

  it('passes only events on, ordered, and stops delivering once left', () => {
    const onEvent = vi.fn();
    const ch = channel({ onEvent });
    const s = ch.sockets.last();
    s.open();
    s.message({ type: 'ping', event: '', data: {}, seq: 0 });
    s.message(event(1));
    ch.stop();
    s.message(event(2));
    expect(onEvent.mock.calls.map(([e]) => e.seq)).toEqual([1]);
  });
});
