import type { PcPage } from '../types';
import { RecentPage } from './RecentPage';

export const recentPage: PcPage = { View: RecentPage, modes: () => true };
