// The bell as the frame draws it: the one notification state, mark-all-read with its toast, the
// notification centre behind "查看全部", and the frame's way of opening a notification.

import { useState } from 'react';
import { useToastFn } from '../../../app/frame/FrameContext';
import { useFrameNotifications } from '../../../app/notifications/useNotifications';
import { usePageNav } from '../../frame/PcFrameContext';
import { NotificationBell } from './NotificationBell';

export function FrameBell({ onOpened }: { onOpened?: () => void }) {
  const notices = useFrameNotifications();
  const toast = useToastFn();
  const nav = usePageNav();
  const [open, setOpen] = useState(false);
  return (
    <NotificationBell
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) onOpened?.();
      }}
      items={notices.items}
      unread={notices.unread}
      loading={notices.loading}
      error={notices.error}
      onRefresh={() => void notices.refresh()}
      onRead={(id) => void notices.markRead(id)}
      onReadAll={() =>
        void notices.markAllRead().then((n) => {
          if (n > 0) toast(`已将 ${n} 条通知标为已读`, 'ok');
        })
      }
      onOpen={notices.open}
      onOpenAll={() => nav.go('notifications')}
    />
  );
}
