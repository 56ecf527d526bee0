// The page's one signal that its way to the service is back: the browser's `online` event, a
// realtime channel that opens again after it had dropped, and a request answered after one had
// found the service out of reach (in the desktop shell the web view stays online while the
// service behind the gateway is away, so only the service's own answers can tell). Whatever
// failed for the connection loads again on it, instead of waiting for the user's 重试.

import { isUnreachable } from './http';

const listeners = new Set<() => void>();
const answerListeners = new Set<() => void>();
let watchingBrowser = false;
/** A request found the service out of reach, and nothing has answered since. */
let away = false;

function announce(): void {
  away = false;
  for (const listener of [...listeners]) listener();
}

/** Runs `listener` every time the connection comes back; answers the unsubscribe. */
export function onConnectionBack(listener: () => void): () => void {
  if (!watchingBrowser && typeof window !== 'undefined') {
    watchingBrowser = true;
    window.addEventListener('online', announce);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Runs `listener` whenever the service answers a request; answers the unsubscribe. */
export function onServiceAnswer(listener: () => void): () => void {
  answerListeners.add(listener);
  return () => {
    answerListeners.delete(listener);
  };
}

/** Told by the HTTP client at the end of every request: no error when the service answered. */
export function noteServiceReply(error?: unknown): void {
  if (error !== undefined && isUnreachable(error)) {
    away = true;
    return;
  }
  for (const listener of [...answerListeners]) listener();
  // After the answering request's own caller has taken its reply: a check that was waiting for
  // the connection and has now been answered is not asked again.
  if (away) setTimeout(() => away && announce(), 0);
}

/** Told by the realtime channel when it opened again after a drop. */
export function connectionBack(): void {
  announce();
}

/**
 * A load that remembers whether its last failure was for the connection and runs `reload` when
 * the connection comes back; other failures wait for the user as before.
 */
export class ReloadWhenBack {
  private cut = false;
  private readonly stop: () => void;

  constructor(reload: () => void) {
    this.stop = onConnectionBack(() => {
      if (!this.cut) return;
      this.cut = false;
      reload();
    });
  }

  /** Notes a load's failure; answers whether it was for the connection. */
  failed(error: unknown): boolean {
    this.cut = isUnreachable(error);
    return this.cut;
  }

  succeeded(): void {
    this.cut = false;
  }

  dispose(): void {
    this.stop();
  }
}
