import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const SettingsPage = lazyView(() => import('./SettingsPage').then((m) => m.SettingsPage));

export const settingsPage: PcPage = { View: SettingsPage, routes: ['#/settings'] };
