import type { PcPage } from '../types';
import { NotificationsPage } from './NotificationsPage';

export const notificationsPage: PcPage = { View: NotificationsPage, routes: ['#/notifications'] };
export { FrameBell } from './FrameBell';
