import type { PcPage } from '../types';
import { SettingsPage } from './SettingsPage';

export const settingsPage: PcPage = { View: SettingsPage, routes: ['#/settings'] };
