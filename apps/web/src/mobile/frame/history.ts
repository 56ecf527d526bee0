// The frame's history: one sentinel entry turns the system back gesture into in-app back steps;
// when nothing in the app takes the step, the page leaves. Deep links arrive in the hash and are
// cleared without touching the entry's state, so the sentinel survives them.

import { useEffect, useRef } from 'react';
import { parseAppHash, shareTokenFromText } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export const BACK_STATE_KEY = 'harbexBack';

function isSentinel(state: unknown): boolean {
  return typeof state === 'object' && state !== null && (state as Record<string, unknown>)[BACK_STATE_KEY] === 1;
}

/** Clears the hash without a `hashchange` and without dropping the entry's state. */
export function clearHashKeepingState(): void {
  history.replaceState(history.state, '', `${location.pathname}${location.search}`);
}

function pushSentinel(keepAddress: boolean): void {
  history.pushState({ [BACK_STATE_KEY]: 1 }, '', keepAddress ? location.href : `${location.pathname}${location.search}`);
}

/** A hash that is one of the app's links is a navigation to it, not a step back. */
function isAppLink(hash: string): boolean {
  return !!parseAppHash(hash) || !!shareTokenFromText(hash, false);
}

/**
 * `step` runs the in-app back step and says whether it took it. A page whose address is its
 * subject (a share link opened on its own) keeps it (`keepAddress`): its link is no navigation.
 * Nothing is installed while `enabled` is false (a page shown inside the frame, which has one).
 */
export function useBackSentinel(step: () => boolean, { keepAddress = false, enabled = true } = {}): void {
  const latest = useLatest(step);
  const leaving = useRef(false);

  useEffect(() => {
    if (!enabled) return undefined;
    if (!isSentinel(history.state)) pushSentinel(keepAddress);
    const onPop = () => {
      if (leaving.current || (!keepAddress && isAppLink(location.hash))) return;
      if (latest.current()) {
        pushSentinel(keepAddress);
        return;
      }
      leaving.current = true;
      history.back();
    };
    window.addEventListener('popstate', onPop);
    return () => window.removeEventListener('popstate', onPop);
  }, [latest, keepAddress, enabled]);
}
