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

function pushSentinel(): void {
  history.pushState({ [BACK_STATE_KEY]: 1 }, '', `${location.pathname}${location.search}`);
}

/** A hash that is one of the app's links is a navigation to it, not a step back. */
function isAppLink(hash: string): boolean {
  return !!parseAppHash(hash) || !!shareTokenFromText(hash, false);
}

/** `step` runs the in-app back step and says whether it took it. */
export function useBackSentinel(step: () => boolean): void {
  const latest = useLatest(step);
  const leaving = useRef(false);

  useEffect(() => {
    if (!isSentinel(history.state)) pushSentinel();
    const onPop = () => {
      if (leaving.current || isAppLink(location.hash)) return;
      if (latest.current()) {
        pushSentinel();
        return;
      }
      leaving.current = true;
      history.back();
    };
    window.addEventListener('popstate', onPop);
    return () => window.removeEventListener('popstate', onPop);
  }, [latest]);
}
