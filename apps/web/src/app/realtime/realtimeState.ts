// The realtime channel's state for the chrome that shows it (connected, polling, connecting).

import { createContext, useContext } from 'react';
import type { RealtimeState } from '@harbex/core';

export const RealtimeStateContext = createContext<RealtimeState>({ status: 'idle', polling: false });

export function useRealtimeState(): RealtimeState {
  return useContext(RealtimeStateContext);
}
