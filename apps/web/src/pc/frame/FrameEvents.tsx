// The frame's listeners to the world outside a click: the shell's events, deep links, the
// realtime channel, and the window's refusal of stray drops. Mounted inside the frame's
// providers; the realtime state reaches the chrome below it.

import { useMemo, type ReactNode } from 'react';
import { FrameNotificationsContext, type NotificationsState } from '../../app/notifications/useNotifications';
import { RealtimeStateContext } from '../../app/realtime/realtimeState';
import { useRealtime } from '../../app/realtime/useRealtime';
import { useRefuseStrayDrops } from '../../app/shell/useRefuseStrayDrops';
import { useShellEvents } from '../../app/shell/useShellEvents';
import { dropTargetId } from '../../app/upload/uploadTargets';
import { pageOfHash } from '../pages/registry';
import { useBrowsingFacts, type ChromeProps } from './FrameChrome';

export function FrameEvents({ page, facts, host, pages, notifications, children }: ChromeProps & { notifications: NotificationsState; children: ReactNode }) {
  const browsing = useBrowsingFacts(page, facts);
  const events = useShellEvents({
    pageOfHash: (hash) => pageOfHash(hash, host, pages),
    dropTargetId: () => dropTargetId(browsing),
    reloadNotifications: () => void notifications.refresh(),
  });
  useRefuseStrayDrops();
  const realtime = useRealtime({ enabled: true, onEvent: events.onRealtime, onFallbackTick: events.onFallbackTick });
  const notices = useMemo(() => ({ ...notifications, open: events.openNotification }), [notifications, events.openNotification]);
  return (
    <RealtimeStateContext.Provider value={realtime}>
      <FrameNotificationsContext.Provider value={notices}>{children}</FrameNotificationsContext.Provider>
    </RealtimeStateContext.Provider>
  );
}
