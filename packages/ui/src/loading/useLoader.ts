// The one loader of the interfaces: loads when it mounts and whenever its inputs change, keeps a
// sequence number so that only the newest call may publish, and never writes after unmount.
// Callers hand in plain-data inputs (ids, query records): they are compared by their JSON text.
// A load that fails for the connection keeps what it showed for the same inputs and loads again
// when the connection comes back.

import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf, ReloadWhenBack, sameData } from '@harbex/core';
import { useLatest } from '../hooks';

export const LOAD_FAILED_TEXT = '加载失败';

export interface LoaderState<T> {
  /**
   * The newest result, or the initial value until one arrived (and after a failure, unless the
   * failure was for the connection and the result answered the same inputs).
   */
  data: T;
  loading: boolean;
  /** The failure's ready-to-show text, or null. */
  error: string | null;
  /** Loads again with the newest loader; earlier calls still in flight are dropped. */
  reload: () => Promise<void>;
  /** Local edits after the user's own actions; a reload replaces them. */
  update: (edit: (data: T) => T) => void;
  /** The data answers the inputs given now (false until their first reply, e.g. another folder's rows). */
  current: boolean;
}

export interface LoaderOptions<T> {
  initial: T;
  /** Runs on a published result, e.g. to report a count to the owner. */
  onLoaded?: (data: T) => void;
  /** Runs on a published failure. */
  onFailed?: (message: string) => void;
}

export function useLoader<T>(load: () => Promise<T>, inputs: readonly unknown[], options: LoaderOptions<T>): LoaderState<T> {
  const [held, setHeld] = useState<{ data: T; key: string | null }>({ data: options.initial, key: null });
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const latest = useLatest({ load, options });
  const seq = useRef(0);
  const mounted = useRef(false);

  const key = JSON.stringify(inputs);
  const keyNow = useLatest(key);
  const heldKey = useRef<string | null>(null);
  const again = useRef<ReloadWhenBack | null>(null);

  const reload = useCallback(async () => {
    const mine = ++seq.current;
    const asked = keyNow.current;
    const current = () => mounted.current && mine === seq.current;
    setLoading(true);
    setError(null);
    try {
      const result = await latest.current.load();
      if (!current()) return;
      again.current?.succeeded();
      heldKey.current = asked;
      // The same data for the same inputs keeps what is drawn (lists reload on every event).
      setHeld((held) => (held.key === asked && sameData(held.data, result) ? held : { data: result, key: asked }));
      latest.current.options.onLoaded?.(result);
    } catch (failure) {
      if (!current()) return;
      if (again.current?.failed(failure) && heldKey.current === asked) return;
      heldKey.current = null;
      const message = messageOf(failure) || LOAD_FAILED_TEXT;
      setError(message);
      setHeld({ data: latest.current.options.initial, key: asked });
      latest.current.options.onFailed?.(message);
    } finally {
      if (current()) setLoading(false);
    }
  }, [latest, keyNow]);

  useEffect(() => {
    mounted.current = true;
    void reload();
  }, [reload, key]);

  useEffect(() => {
    const whenBack = new ReloadWhenBack(() => void reload());
    again.current = whenBack;
    return () => {
      mounted.current = false;
      whenBack.dispose();
      again.current = null;
    };
  }, [reload]);

  const update = useCallback((edit: (data: T) => T) => setHeld((h) => ({ ...h, data: edit(h.data) })), []);
  return { data: held.data, loading, error, reload, update, current: held.key === key };
}
