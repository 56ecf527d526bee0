// The wide-screen interface's root: an authentication gate that shows exactly one full-window
// screen. No data request leaves before the signed-in user is known: every data hook lives in
// the signed-in frame, which mounts only with a user and unmounts on sign-out.

import type { ReactNode } from 'react';
import { hidePcShellMenus, pageEnv, restoreReturnHash } from '@harbex/core';
import '@harbex/ui/styles/index.css';
import './pc.css';
import { LoginScreen } from '../app/login/LoginScreen';
import { PasswordGate } from '../app/login/PasswordGate';
import { useSignInGate } from '../app/session/useSignInGate';
import { AppShell } from './AppShell';
import { BootRetry, BootUnreachable } from './BootRetry';
import { BootSkeleton } from './BootSkeleton';
import { ClosePrompt, DesktopUpdate } from './desktop';
import { ShareAccessScreen } from './share';

export { BOOT_RETRY_MS } from '../app/session/useSignInGate';

// A deep link saved before a sign-in left the page comes back before the first render, so that
// the gate and the frame read the address the user was sent to.
restoreReturnHash();

export function App() {
  const gate = useSignInGate({ presentHost: hidePcShellMenus });
  const { screen, me, shareToken } = gate;

  // The update check and the close question work on every screen, the login screen included.
  const chosen = (): ReactNode => {
    switch (screen.kind) {
      case 'frame':
        return <AppShell me={me!} incomingShare={shareToken} onShareLatched={gate.latchShare} />;
      case 'password-gate':
        return <PasswordGate onDone={() => pageEnv.reload()} />;
      case 'login':
        return <LoginScreen imWebview={false} authError={gate.authError} onLogin={gate.beginLogin} onLoggedIn={gate.recheck} />;
      case 'share':
        return <ShareAccessScreen key={shareToken!} token={shareToken!} />;
      case 'unreachable':
        return <BootSkeleton overlay={<BootUnreachable onRetry={gate.checkNow} />} />;
      case 'skeleton':
        return <BootSkeleton overlay={screen.retry ? <BootRetry imHost={gate.imHost} reason={gate.retryReason} onRetry={gate.beginLogin} /> : undefined} />;
    }
  };

  return (
    <>
      {chosen()}
      <DesktopUpdate tenantId={me?.tenant_id} />
      <ClosePrompt />
    </>
  );
}
