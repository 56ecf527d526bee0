// Names already taken in a target folder, and whether the whole batch may overwrite them.

import { NODE_TYPE } from '@harbex/shared';
import { nodeApi, type NameConflictHit, type NodeApi } from '@harbex/core';

export type IncomingKind = 'file' | 'folder' | 'any';

export interface ConflictChoice {
  /** The incoming name. */
  name: string;
  /** The place shown to the user. */
  where: string;
  incoming: IncomingKind;
  existing: NameConflictHit;
}

export const SAVE_CANCELLED = '已取消';

/** How a save flow tells its dialog that the user cancelled the name decision. */
export class SaveCancelled extends Error {
  override readonly name = 'SaveCancelled';
  constructor() {
    super(SAVE_CANCELLED);
  }
}

export function isSaveCancelled(error: unknown): boolean {
  return error instanceof SaveCancelled;
}

/** A folder only over a folder, a file only over a file, "any" over anything. */
export function overwriteAllowed(choices: readonly ConflictChoice[]): boolean {
  return choices.every((c) => {
    const folder = c.existing.node_type === NODE_TYPE.FOLDER;
    return c.incoming === 'any' || (c.incoming === 'folder' ? folder : !folder);
  });
}

/** One choice per taken name, for the first item of that name. */
export async function collectConflicts(
  parentId: string,
  where: string,
  items: readonly { name: string; kind: IncomingKind }[],
  api: Pick<NodeApi, 'nameConflicts'> = nodeApi,
): Promise<ConflictChoice[]> {
  if (items.length === 0) return [];
  const hits = await api.nameConflicts(
    parentId,
    items.map((i) => i.name),
  );
  const seen = new Set<string>();
  const choices: ConflictChoice[] = [];
  for (const item of items) {
    if (seen.has(item.name)) continue;
    const hit = hits.find((h) => h.name === item.name);
    if (!hit) continue;
    seen.add(item.name);
    choices.push({ name: item.name, where, incoming: item.kind, existing: hit });
  }
  return choices;
}
