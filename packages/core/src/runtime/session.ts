// What happens when a session is over: in the desktop shell the shell ends it; elsewhere the
// listeners hear of it and the IM login may start once per tab. Nothing navigates to the page
// itself: that reloads over and over.

import type { ApiError } from '../http';
import { desktopShell, SHELL_SESSION_END } from '../shell';
import { isReauthorizing, startLogin, tryAutoLogin } from './login';

type SessionListener = (error: ApiError) => void;
const listeners = new Set<SessionListener>();

export function subscribeSessionDead(listener: SessionListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

let shellEnding: Promise<void> | null = null;

/**
 * Logs out through the shell (its failure ignored) and tells the page, which goes back to its
 * login screen. The shell holds the tokens, so this is the only sound end of a session there.
 */
export function endShellSession(): Promise<void> {
  if (!shellEnding) {
    shellEnding = (async () => {
      try {
        await desktopShell()?.logout();
      } catch {
        // The page ends its side regardless.
      }
      window.dispatchEvent(new CustomEvent(SHELL_SESSION_END));
    })().finally(() => {
      shellEnding = null;
    });
  }
  return shellEnding;
}

/** The page client's `onSessionDead`: a 401 that a refresh could not rescue. */
export function handleSessionDead(error: ApiError): void {
  if (isReauthorizing()) return;
  if (desktopShell()) {
    void endShellSession();
    return;
  }
  console.warn('[session] 会话失效', error.code, error.message);
  for (const listener of [...listeners]) {
    try {
      listener(error);
    } catch (thrown) {
      console.error('[session] listener', thrown);
    }
  }
  if (tryAutoLogin()) startLogin().catch((thrown) => console.warn('[session] 自动登录失败', thrown));
}
