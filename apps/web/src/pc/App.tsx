// The wide-screen interface's root: an authentication gate that shows exactly one full-window
// screen. No data request leaves before the signed-in user is known: every data hook lives in
// the signed-in frame, which mounts only with a user and unmounts on sign-out.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import {
  authApi,
  clearAuthErrorFromUrl,
  clearLocationHash,
  desktopShell,
  hidePcShellMenus,
  isInImWebview,
  isLoginInFlight,
  pageEnv,
  readAuthError,
  restoreReturnHash,
  saveReturnHash,
  shareTokenFromText,
  SHELL_SESSION_END,
  startLogin,
  tryAutoLogin,
  type AuthMe,
} from '@harbex/core';
import '@harbex/ui/styles/index.css';
import './pc.css';
import { AppShell } from './AppShell';
import { BootRetry } from './BootRetry';
import { BootSkeleton } from './BootSkeleton';
import { ClosePrompt, DesktopUpdate } from './desktop';
import { chooseScreen, type AuthState } from './gate';
import { PasswordGate } from './identity/PasswordGate';
import { LoginScreen } from './LoginScreen';
import { ShareAccessScreen } from './share';
import { describeAuthError } from './loginRules';

export const BOOT_RETRY_MS = 20000;

// A deep link saved before a sign-in left the page comes back before the first render, so that
// the gate and the frame read the address the user was sent to.
restoreReturnHash();

function hashShareToken(): string | null {
  return shareTokenFromText(location.hash, false);
}

export function App() {
  const [me, setMe] = useState<AuthMe | null>(null);
  const [state, setState] = useState<AuthState>('checking');
  const [authError] = useState(() => readAuthError());
  const [shareToken, setShareToken] = useState(hashShareToken);
  const [loginFailed, setLoginFailed] = useState(false);
  const [slow, setSlow] = useState(false);
  const firstShareToken = useRef(shareToken);
  const mounted = useRef(true);
  const imHost = isInImWebview();

  // Asks the service who is signed in; an answer after unmount is dropped.
  const readSession = useCallback((quietUnauthorized = false) => {
    authApi
      .me({ quietUnauthorized })
      .then((user) => {
        if (!mounted.current) return;
        setMe(user);
        setState('ok');
      })
      .catch(() => {
        if (mounted.current) setState('failed');
      });
  }, []);

  useEffect(() => {
    mounted.current = true;
    clearAuthErrorFromUrl();
    const showMenus = hidePcShellMenus();
    readSession(!!firstShareToken.current);
    const ended = () => {
      setMe(null);
      setState('failed');
    };
    const inShell = !!desktopShell();
    if (inShell) window.addEventListener(SHELL_SESSION_END, ended);
    return () => {
      mounted.current = false;
      showMenus();
      if (inShell) window.removeEventListener(SHELL_SESSION_END, ended);
    };
  }, [readSession]);

  useEffect(() => {
    const reread = () => setShareToken(hashShareToken());
    window.addEventListener('hashchange', reread);
    return () => window.removeEventListener('hashchange', reread);
  }, []);

  useEffect(() => {
    if (state === 'ok' || slow) return undefined;
    const t = setTimeout(() => setSlow(true), BOOT_RETRY_MS);
    return () => clearTimeout(t);
  }, [state, slow]);

  const beginLogin = useCallback(() => {
    setLoginFailed(false);
    saveReturnHash();
    startLogin().catch((error: unknown) => {
      console.warn('[login] 发起授权失败', error);
      if (mounted.current) setLoginFailed(true);
    });
  }, []);

  useEffect(() => {
    if (state !== 'failed' || shareToken) return;
    if (!tryAutoLogin() && !isLoginInFlight()) return;
    beginLogin();
  }, [state, shareToken, beginLogin]);

  const recheck = useCallback(() => {
    setState('checking');
    readSession();
  }, [readSession]);

  const latchShare = useCallback(() => {
    clearLocationHash();
    setShareToken(null);
  }, []);

  const screen = chooseScreen({
    state,
    hasUser: !!me,
    mustChangePassword: !!me?.must_change_pwd,
    shareToken,
    imHost,
    authError,
    loginFailed,
    slow,
  });

  // The update check and the close question work on every screen, the login screen included.
  const chosen = (): ReactNode => {
    switch (screen.kind) {
      case 'frame':
        return <AppShell me={me!} incomingShare={shareToken} onShareLatched={latchShare} />;
      case 'password-gate':
        return <PasswordGate onDone={() => pageEnv.reload()} />;
      case 'login':
        return <LoginScreen imWebview={false} authError={authError} onLogin={beginLogin} onLoggedIn={recheck} />;
      case 'share':
        return <ShareAccessScreen key={shareToken!} token={shareToken!} />;
      case 'skeleton': {
        const explicit = state === 'failed' && (!!authError || loginFailed);
        const reason = explicit ? (describeAuthError(authError) ?? (loginFailed ? '授权没有完成' : null)) : null;
        return <BootSkeleton overlay={screen.retry ? <BootRetry imHost={imHost} reason={reason} onRetry={beginLogin} /> : undefined} />;
      }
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
