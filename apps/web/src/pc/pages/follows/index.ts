import type { PcPage } from '../types';
import { FollowsPage } from './FollowsPage';

export const followsPage: PcPage = { View: FollowsPage, routes: ['#/follows'] };
