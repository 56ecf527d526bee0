// Names already taken in a target folder, and whether the whole batch may overwrite them.

import { NODE_TYPE } from '@harbex/shared';
import { formatBytes, formatDateTime, nodeApi, type NameConflictHit, type NodeApi } from '@harbex/core';

export type IncomingKind = 'file' | 'folder' | 'any';

export interface ConflictChoice {
  /** The incoming name. */
  name: string;
  /** The place shown to the user. */
  where: string;
  incoming: IncomingKind;
  existing: NameConflictHit;
}

export const CONFLICT_TITLE = '发现同名文件';
export const CONFLICT_TEXT = '目标位置已有同名项。名称 +1 会保留两边；覆盖会用新文件替换同名文件，旧内容进入历史版本。';
export const CONFLICT_NO_OVERWRITE = '同名项里有文件夹，或文件和文件夹重名，不能覆盖，请选名称 +1。';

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

/** The second line of a clash: where, what it is and when it last changed. */
export function conflictMeta(choice: ConflictChoice): string {
  const what = choice.existing.node_type === NODE_TYPE.FOLDER ? '文件夹' : formatBytes(choice.existing.size);
  return `${choice.where ? `位置：${choice.where} · ` : ''}${what} · ${formatDateTime(choice.existing.mtime)}`;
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
