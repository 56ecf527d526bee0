import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const FollowsPage = lazyView(() => import('./FollowsPage').then((m) => m.FollowsPage));

export const followsPage: PcPage = { View: FollowsPage, routes: ['#/follows'] };
