// The page's upload engine for the signed-in frame, shared by the wide-screen and the mobile
// interface. The engine lives as long as the frame; records of unfinished uploads outlive it.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import {
  desktopShell,
  foldBursts,
  pageResourceUrl,
  shellDropsWebSocket,
  uploadApi,
  UploadEngine,
  type UploadActionResult,
  type UploadBatchResult,
  type UploadTask,
} from '@harbex/core';
import type { ConflictStrategy } from '@harbex/shared';

export interface UploadHandle {
  tasks: readonly UploadTask[];
  start: (parentId: string, files: readonly File[], strategy?: ConflictStrategy) => Promise<UploadBatchResult>;
  pause: (localId: string) => void;
  cancel: (localId: string) => void;
  resume: (localId: string, file?: File) => Promise<UploadActionResult>;
  holdsFile: (localId: string) => boolean;
  clearFinished: () => void;
  setConcurrency: (slots: number) => void;
}

/** Signed part addresses reach the service through the shell's gateway on the page's own origin. */
function partAddress(url: string): string {
  return desktopShell() ? pageResourceUrl(url) : url;
}

export function createPageUploadEngine(): UploadEngine {
  // The IM client's macOS shell cannot replay direct part uploads.
  return new UploadEngine({ api: uploadApi, route: shellDropsWebSocket() ? 'api' : 'direct', partAddress });
}

export function useUpload(
  userId: string | null | undefined,
  onNodeCreated?: (parentId: string) => void,
  engineFactory: () => UploadEngine = createPageUploadEngine,
): UploadHandle {
  const [engine] = useState(engineFactory);
  const tasks = useSyncExternalStore(engine.subscribe, engine.getTasks, engine.getTasks);
  const created = useRef(onNodeCreated);
  useEffect(() => {
    created.current = onNodeCreated;
  });
  useEffect(() => {
    // Files finishing one after another reload their folder once a burst, not once each.
    const bursts = foldBursts<string>(
      (parentId) => created.current?.(parentId),
      (parentId) => parentId,
    );
    engine.setNodeCreatedHandler(bursts.push);
    return () => {
      engine.setNodeCreatedHandler(undefined);
      bursts.stop();
    };
  }, [engine]);
  useEffect(() => {
    if (userId) void engine.restore(userId);
  }, [engine, userId]);

  const actions = useMemo(
    () => ({
      start: engine.start.bind(engine),
      pause: engine.pause.bind(engine),
      cancel: engine.cancel.bind(engine),
      resume: engine.resume.bind(engine),
      holdsFile: engine.holdsFile.bind(engine),
      clearFinished: engine.clearFinished.bind(engine),
      setConcurrency: engine.setConcurrency.bind(engine),
    }),
    [engine],
  );
  return useMemo(() => ({ tasks, ...actions }), [tasks, actions]);
}
