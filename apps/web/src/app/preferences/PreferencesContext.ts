// The frame's one preference store as the views reach it.

import { contextSlot } from '../frame/contextSlot';
import type { PreferenceStore } from './usePreferences';

const [PreferencesContext, usePreferenceStore] = contextSlot<PreferenceStore>('Preferences', 'the signed-in frame');

export const PreferencesProvider = PreferencesContext.Provider;
export { usePreferenceStore };
