// The frame's listeners to the world outside a click: the shell's events, deep links, the
// realtime channel, and the window's refusal of stray drops. Mounted inside the frame's
// providers; the realtime state reaches the chrome below it.

import type { ReactNode } from 'react';
import { RealtimeStateContext } from '../../app/realtime/realtimeState';
import { useRealtime } from '../../app/realtime/useRealtime';
import { useRefuseStrayDrops } from '../../app/shell/useRefuseStrayDrops';
import { useShellEvents } from '../../app/shell/useShellEvents';
import { dropTargetId } from '../../app/upload/uploadTargets';
import { pageOfHash } from '../pages/registry';
import { useBrowsingFacts, type ChromeProps } from './FrameChrome';

export function FrameEvents({ page, facts, host, pages, children }: ChromeProps & { children: ReactNode }) {
  const browsing = useBrowsingFacts(page, facts);
  const events = useShellEvents({
    pageOfHash: (hash) => pageOfHash(hash, host, pages),
    dropTargetId: () => dropTargetId(browsing),
  });
  useRefuseStrayDrops();
  const realtime = useRealtime({ enabled: true, onEvent: events.onRealtime, onFallbackTick: events.onFallbackTick });
  return <RealtimeStateContext.Provider value={realtime}>{children}</RealtimeStateContext.Provider>;
}
