// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRealtime } from '../src/app/realtime/useRealtime';

class FakeWebSocket {
  static made: FakeWebSocket[] = [];
  readyState = 0;
  onopen: ((e: unknown) => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  onclose: ((e: unknown) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    FakeWebSocket.made.push(this);
  }
  send() {}
  close() {
    this.closed = true;
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWebSocket.made = [];
});

describe('useRealtime', () => {
  it('connects once per enabled period whatever the handlers do, and always calls the latest one', () => {
    vi.stubGlobal('WebSocket', FakeWebSocket);
    const first = vi.fn();
    const second = vi.fn();
    const { result, rerender, unmount } = renderHook((props: { enabled: boolean; onEvent: () => void }) => useRealtime(props), {
      initialProps: { enabled: true, onEvent: first },
    });
    expect(FakeWebSocket.made).toHaveLength(1);
    expect(FakeWebSocket.made[0].url).toBe('ws://127.0.0.1:17321/harbex/api/v1/ws');
    rerender({ enabled: true, onEvent: second });
    expect(FakeWebSocket.made).toHaveLength(1);
    const socket = FakeWebSocket.made[0];
    act(() => {
      socket.readyState = 1;
      socket.onopen?.({});
    });
    expect(result.current).toEqual({ status: 'open', polling: false });
    act(() => socket.onmessage?.({ data: JSON.stringify({ type: 'event', event: 'node.created', data: { node_id: '1' }, seq: 1 }) }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    rerender({ enabled: false, onEvent: second });
    expect(socket.closed).toBe(true);
    unmount();
    expect(FakeWebSocket.made).toHaveLength(1);
  });
});
