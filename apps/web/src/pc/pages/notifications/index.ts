import { NOTIFICATIONS_HASHES } from '@harbex/core';
import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const NotificationsPage = lazyView(() => import('./NotificationsPage').then((m) => m.NotificationsPage));

export const notificationsPage: PcPage = { View: NotificationsPage, routes: NOTIFICATIONS_HASHES };
export { FrameBell } from './FrameBell';
