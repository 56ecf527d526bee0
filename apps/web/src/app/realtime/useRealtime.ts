// Subscribes a signed-in view to the service's realtime channel. The connection depends on
// `enabled` alone: depending on the handlers would reconnect on every state change, flapping
// the connection and filling the service's log with handshakes. Notices that only reload lists
// reach the handlers folded in bursts, so a large upload reloads each list every few seconds
// instead of once a file.

import { useEffect, useState } from 'react';
import type { WsEnvelope } from '@harbex/shared';
import { coalesceBursts, startRealtimeChannel, type RealtimeState } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export interface UseRealtimeOptions {
  enabled: boolean;
  onEvent?: (envelope: WsEnvelope) => void;
  /** The caller's full refresh, every 5 minutes while there is no channel. */
  onFallbackTick?: () => void;
  onGiveUp?: (reason: string) => void;
}

export function useRealtime({ enabled, onEvent, onFallbackTick, onGiveUp }: UseRealtimeOptions): RealtimeState {
  const handlers = useLatest({ onEvent, onFallbackTick, onGiveUp });
  const [state, setState] = useState<RealtimeState>({ status: 'idle', polling: false });

  useEffect(() => {
    if (!enabled) return undefined;
    const bursts = coalesceBursts((envelope) => handlers.current.onEvent?.(envelope));
    const stop = startRealtimeChannel({
      onEvent: bursts.push,
      onFallbackTick: () => handlers.current.onFallbackTick?.(),
      onGiveUp: (reason) => handlers.current.onGiveUp?.(reason),
      onState: setState,
    });
    return () => {
      stop();
      bursts.stop();
    };
  }, [enabled, handlers]);

  return state;
}
