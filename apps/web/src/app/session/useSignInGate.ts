// The sign-in gate's state, shared by both interfaces: the session check (checked again by itself
// while the service cannot be reached), the share link in the address, the slow-start notice, the IM login (one automatic attempt per tab, then the user's
// button) and the session's end. The interfaces only draw the screen it chooses.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  authApi,
  clearAuthErrorFromUrl,
  clearLocationHash,
  desktopShell,
  isApiError,
  isInImWebview,
  isLoginInFlight,
  isServiceDown,
  onConnectionBack,
  readAuthError,
  saveReturnHash,
  setToken,
  shareTokenFromText,
  SHELL_SESSION_END,
  startLogin,
  subscribeSessionDead,
  tryAutoLogin,
  type AuthMe,
} from '@harbex/core';
import { describeAuthError } from '../login/loginRules';
import { chooseScreen, recheckDelayMs, type AuthState, type GateScreen } from './gate';

export const BOOT_RETRY_MS = 20000;

export interface SignInGateOptions {
  /** Sets up the host's chrome for the page's life and answers its undo. */
  presentHost: () => () => void;
  /**
   * Ends the sign-in on the page client's session-dead signal too (the mobile gate); in the
   * desktop shell the shell's session end always does.
   */
  endOnSessionDead?: boolean;
  /** Forgets the share link in the address once the frame took it. */
  clearHash?: () => void;
}

export interface SignInGate {
  screen: GateScreen;
  state: AuthState;
  me: AuthMe | null;
  shareToken: string | null;
  imHost: boolean;
  authError: string | null;
  /** The retry card's reason, given only for an explicit failure. */
  retryReason: string | null;
  beginLogin: () => void;
  /** The login screen's success: check the session again. */
  recheck: () => void;
  /** The frame took the share link: the address and the gate forget it. */
  latchShare: () => void;
  /** While the service cannot be reached: check again now instead of at the next try. */
  checkNow: () => void;
}

function hashShareToken(): string | null {
  return shareTokenFromText(location.hash, false);
}

export function useSignInGate({ presentHost, endOnSessionDead = false, clearHash = clearLocationHash }: SignInGateOptions): SignInGate {
  const [me, setMe] = useState<AuthMe | null>(null);
  const [state, setState] = useState<AuthState>('checking');
  const [authError] = useState(() => readAuthError());
  const [shareToken, setShareToken] = useState(hashShareToken);
  const [loginFailed, setLoginFailed] = useState(false);
  // Checks in a row that the service did not answer; each waits longer for the next.
  const [unanswered, setUnanswered] = useState(0);
  // The state the slow notice was raised in: it counts only while the gate is still there.
  const [slowIn, setSlowIn] = useState<AuthState | null>(null);
  const firstShareToken = useRef(shareToken);
  const mounted = useRef(true);
  const host = useRef({ presentHost, endOnSessionDead, clearHash });
  const imHost = isInImWebview();

  // Asks the service who is signed in; an answer after unmount is dropped.
  const readSession = useCallback((quietUnauthorized = false) => {
    authApi
      .me({ quietUnauthorized })
      .then((user) => {
        if (!mounted.current) return;
        setUnanswered(0);
        setMe(user);
        setState('ok');
      })
      .catch((error: unknown) => {
        if (isApiError(error) && error.needRelogin) setToken(null);
        if (!mounted.current) return;
        if (isServiceDown(error)) {
          setUnanswered((n) => n + 1);
          setState('unreachable');
          return;
        }
        setUnanswered(0);
        setState('failed');
      });
  }, []);

  useEffect(() => {
    mounted.current = true;
    const { presentHost: present, endOnSessionDead: onDead } = host.current;
    clearAuthErrorFromUrl();
    const undoHost = present();
    readSession(!!firstShareToken.current);
    const ended = () => {
      setMe(null);
      setState('failed');
    };
    const inShell = !!desktopShell();
    if (inShell) window.addEventListener(SHELL_SESSION_END, ended);
    const unsubscribe = onDead
      ? subscribeSessionDead(() => {
          setToken(null);
          ended();
        })
      : () => undefined;
    return () => {
      mounted.current = false;
      undoHost();
      unsubscribe();
      if (inShell) window.removeEventListener(SHELL_SESSION_END, ended);
    };
  }, [readSession]);

  useEffect(() => {
    const reread = () => setShareToken(hashShareToken());
    window.addEventListener('hashchange', reread);
    return () => window.removeEventListener('hashchange', reread);
  }, []);

  // The notice belongs to the state it timed: a new state starts over, so a sign-in that ends a
  // long wait on the login card never flashes the notice while the session is checked again.
  useEffect(() => {
    setSlowIn(null);
    if (state === 'ok' || shareToken) return undefined;
    const t = setTimeout(() => setSlowIn(state), BOOT_RETRY_MS);
    return () => clearTimeout(t);
  }, [state, shareToken]);
  const slow = slowIn === state;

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

  // The service did not answer: ask again when the connection returns, and meanwhile after a
  // growing wait, without sending the user to the login card.
  const checkNow = useCallback(() => readSession(!!firstShareToken.current), [readSession]);
  useEffect(() => {
    if (state !== 'unreachable') return undefined;
    const timer = setTimeout(checkNow, recheckDelayMs(unanswered));
    const stop = onConnectionBack(checkNow);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [state, unanswered, checkNow]);

  const recheck = useCallback(() => {
    setState('checking');
    readSession();
  }, [readSession]);

  const latchShare = useCallback(() => {
    host.current.clearHash();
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
  const explicit = state === 'failed' && (!!authError || loginFailed);
  const retryReason = explicit ? (describeAuthError(authError) ?? (loginFailed ? '授权没有完成' : null)) : null;

  return { screen, state, me, shareToken, imHost, authError, retryReason, beginLogin, recheck, latchShare, checkNow };
}
