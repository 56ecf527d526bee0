// The settings page inside the wide-screen frame: the frame's user, preference store, toast and
// shell handed to the view.

import { isInImWebview } from '@harbex/core';
import { useShell, useSignedIn, useToastFn } from '../../../app/frame/FrameContext';
import { usePreferenceStore } from '../../../app/preferences/PreferencesContext';
import { useSessionActions } from '../../../app/session/useSessionActions';
import { usePageNav } from '../../frame/PcFrameContext';
import { SettingsView } from './SettingsView';
import { useCanMount } from './useCanMount';

export function SettingsPage() {
  const { me, setMe } = useSignedIn();
  const { prefs, patch } = usePreferenceStore();
  const toast = useToastFn();
  const shell = useShell();
  const session = useSessionActions();
  const { syncSection } = usePageNav();
  const canMount = useCanMount(shell);
  const im = isInImWebview();
  return (
    <SettingsView
      me={me}
      department={me.department}
      prefs={prefs}
      onPatch={patch}
      onToast={toast}
      onMe={setMe}
      editable={!im}
      showSync={canMount}
      onReauthorize={im ? session.reauthorize : undefined}
      startOnSync={syncSection}
      shell={shell}
    />
  );
}
