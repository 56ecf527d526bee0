// The notification centre in the frame: its changes refresh the bell, an accepted invitation
// reloads the whole page (the user's organisation changed), and opening goes where the frame says.

import { pageEnv } from '@harbex/core';
import { useConfirm, useToastFn } from '../../../app/frame/FrameContext';
import { useFrameNotifications } from '../../../app/notifications/useNotifications';
import { NotificationsView } from './NotificationsView';

export function NotificationsPage() {
  const notices = useFrameNotifications();
  return (
    <NotificationsView
      onToast={useToastFn()}
      onConfirm={useConfirm()}
      onOpen={notices.open}
      onChanged={() => void notices.refresh()}
      onAccepted={() => pageEnv.reload()}
    />
  );
}
