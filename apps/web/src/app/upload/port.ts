// The engine's pieces as the frame's upload flow takes them: placement, the conflict lookup and
// decision, and the queue.

import { nestUnder, nodeApi, placeUploads, type NodeApi } from '@harbex/core';
import type { UploadPort } from './uploadFlow';
import { collectConflicts, type ConflictChoice } from './conflicts';
import type { UploadHandle } from './useUpload';

/** The interface's question to the user: one decision for the whole batch, or null when cancelled. */
export type ConflictChooser = (choices: readonly ConflictChoice[]) => Promise<'rename' | 'overwrite' | null>;

export function uploadPort(
  upload: Pick<UploadHandle, 'start'>,
  choose: ConflictChooser,
  api: Pick<NodeApi, 'createFolder' | 'children' | 'nameConflicts'> = nodeApi,
): UploadPort {
  return {
    nestUnder,
    placeUploads: async (rootId, picks) => {
      const placed = await placeUploads(rootId, picks, api);
      return { placed: placed.files, failed: placed.failed, folders: placed.folders };
    },
    collectConflicts: (parentId, where, items) => collectConflicts(parentId, where, items, api),
    chooseStrategy: (choices) => choose(choices as ConflictChoice[]),
    start: (parentId, files, strategy) => upload.start(parentId, files, strategy),
  };
}
