// The signed-in frame's one watcher of copied share links: it looks when it starts and whenever
// the owner asks (entering the shares, opening a share notification), never on a timer, and
// offers a token at most once while the frame lives.

import { useEffect, useMemo } from 'react';
import { createShareClipboardWatch, type ShareClipboardHit, type ShareClipboardWatch } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export function useShareClipboard(enabled: boolean, onHit: (hit: ShareClipboardHit) => void, read?: () => Promise<string>): ShareClipboardWatch {
  const latest = useLatest({ enabled, onHit });
  const watch = useMemo(
    () => createShareClipboardWatch({ enabled: () => latest.current.enabled, onHit: (hit) => latest.current.onHit(hit), read }),
    [latest, read],
  );
  useEffect(() => {
    if (enabled) void watch.look();
  }, [enabled, watch]);
  return watch;
}
