// The signed-in user's record inside the frame: the gate's copy at first, then every fresh read.
// Reads are coalesced: while one is in flight, further requests make one more read when it ends,
// so a burst of finished uploads costs two requests, and the newest answer always wins.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { authApi, type AuthMe } from '@harbex/core';
import type { SignedIn } from './FrameContext';

export function useSignedInRecord(initial: AuthMe, read: () => Promise<AuthMe> = () => authApi.me()): SignedIn {
  const [me, setMe] = useState(initial);
  const state = useRef({ running: false, again: false, live: true });
  const reader = useRef(read);
  useEffect(() => {
    reader.current = read;
  });

  useEffect(() => {
    const s = state.current;
    s.live = true;
    return () => {
      s.live = false;
    };
  }, []);

  const reread = useCallback(() => {
    const s = state.current;
    if (s.running) {
      s.again = true;
      return;
    }
    s.running = true;
    void reader
      .current()
      .then(
        (fresh) => {
          if (s.live) setMe(fresh);
        },
        () => undefined,
      )
      .finally(() => {
        s.running = false;
        if (s.again && s.live) {
          s.again = false;
          reread();
        }
      });
  }, []);

  return useMemo(() => ({ me, setMe, reread }), [me, reread]);
}
