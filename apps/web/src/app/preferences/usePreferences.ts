// The signed-in user's cross-device preferences, held once for the whole signed-in frame. Loads
// and writes share one sequence, so that only the newest reply may publish: a late load never
// overwrites a change, and two quick changes end with the later one.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { meApi, type Preferences } from '@harbex/core';

export interface PreferenceStore {
  prefs: Preferences;
  /** False until the first load ended (either way). */
  ready: boolean;
  /** Writes the changed fields; completes when the write settled and never fails. */
  patch: (next: Partial<Preferences>) => Promise<void>;
}

export interface PreferenceService {
  get: () => Promise<Preferences>;
  update: (patch: Partial<Preferences>) => Promise<Preferences>;
}

const SERVICE: PreferenceService = {
  get: () => meApi.getPreferences(),
  update: (patch) => meApi.updatePreferences(patch),
};

export function usePreferences(enabled: boolean, service: PreferenceService = SERVICE): PreferenceStore {
  const [prefs, setPrefs] = useState<Preferences>({});
  const [ready, setReady] = useState(false);
  const seq = useRef(0);
  const api = useRef(service);
  useEffect(() => {
    api.current = service;
  });

  const read = useCallback(async (mine: number) => {
    let next: Preferences;
    try {
      next = (await api.current.get()) ?? {};
    } catch {
      // Defaults rather than a failing interface.
      next = {};
    }
    if (mine === seq.current) setPrefs(next);
  }, []);

  useEffect(() => {
    if (!enabled) return undefined;
    const mine = ++seq.current;
    void read(mine).finally(() => setReady(true));
    return () => {
      seq.current += 1;
    };
  }, [enabled, read]);

  const patch = useCallback(
    async (next: Partial<Preferences>) => {
      const mine = ++seq.current;
      setPrefs((current) => ({ ...current, ...next }));
      try {
        // The service's complete answer replaces the local merge: it may have ignored a field.
        const stored = (await api.current.update(next)) ?? {};
        if (mine === seq.current) setPrefs(stored);
      } catch {
        await read(mine);
      }
    },
    [read],
  );

  return useMemo(() => ({ prefs, ready, patch }), [prefs, ready, patch]);
}
