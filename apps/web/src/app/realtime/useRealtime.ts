// Subscribes a signed-in view to the service's realtime channel. The connection depends on
// `enabled` alone: depending on the handlers would reconnect on every state change, flapping
// the connection and filling the service's log with handshakes.

import { useEffect, useState } from 'react';
import type { WsEnvelope } from '@harbex/shared';
import { startRealtimeChannel, type RealtimeState } from '@harbex/core';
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
    return startRealtimeChannel({
      onEvent: (envelope) => handlers.current.onEvent?.(envelope),
      onFallbackTick: () => handlers.current.onFallbackTick?.(),
      onGiveUp: (reason) => handlers.current.onGiveUp?.(reason),
      onState: setState,
    });
  }, [enabled, handlers]);

  return state;
}
