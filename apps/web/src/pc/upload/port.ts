// The engine's pieces as the frame's upload flow takes them: placement, the conflict lookup and
// decision, and the queue.

import { nestUnder, nodeApi, placeUploads, type NodeApi } from '@harbex/core';
import type { UploadPort } from '../uploadFlow';
import { collectConflicts, type ConflictChoice } from './conflicts';
import type { NameConflictHandle } from './useNameConflict';
import type { UploadHandle } from './useUpload';

export function uploadPort(
  upload: Pick<UploadHandle, 'start'>,
  choose: NameConflictHandle['choose'],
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
