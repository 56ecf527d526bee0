// The mobile interface's root: the sign-in gate. It shows the boot skeleton (with the retry card
// when signing in did not complete), the public share page, the forced password change, the login
// card or the signed-in frame; the choice is the gate's, shared with the wide screen.

import { lazy, Suspense, type ReactNode } from 'react';
import { pageEnv, presentMobileShell, restoreReturnHash } from '@harbex/core';
import { useSignInGate } from '../app/session/useSignInGate';
import { BootSkeleton } from './frame/BootSkeleton';
import { Home } from './frame/Home';
import { clearHashKeepingState } from './frame/history';
import { PANES } from './pages/panes';
import { RetryCard, UnreachableCard } from './frame/RetryCard';

// Both are rare on a phone (a plain browser signed out, an initial password): not in the first load.
const LoginPage = lazy(() => import('./frame/LoginPage'));
const PasswordPage = lazy(() => import('./frame/PasswordPage'));

// A deep link saved before a sign-in left the page comes back before the first render.
restoreReturnHash();

export function App() {
  const gate = useSignInGate({ presentHost: presentMobileShell, endOnSessionDead: true, clearHash: clearHashKeepingState });
  const { screen, me, shareToken } = gate;
  const PublicShare = PANES.publicShare;
  const skeleton = <BootSkeleton />;

  const chosen = (): ReactNode => {
    switch (screen.kind) {
      case 'frame':
        return <Home me={me!} incomingShare={shareToken} onShareLatched={gate.latchShare} />;
      case 'password-gate':
        return <PasswordPage onDone={() => pageEnv.reload()} />;
      case 'login':
        return <LoginPage imWebview={false} authError={gate.authError} onLogin={gate.beginLogin} onLoggedIn={gate.recheck} />;
      case 'share':
        return PublicShare ? <PublicShare key={shareToken!} token={shareToken!} /> : skeleton;
      case 'unreachable':
        return <BootSkeleton overlay={<UnreachableCard onRetry={gate.checkNow} />} />;
      case 'skeleton':
        return screen.retry ? <BootSkeleton overlay={<RetryCard imHost={gate.imHost} reason={gate.retryReason} onRetry={gate.beginLogin} />} /> : skeleton;
    }
  };

  return <Suspense fallback={skeleton}>{chosen()}</Suspense>;
}
