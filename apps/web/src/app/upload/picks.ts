// The upload dialog's list: picks keep their relative paths, a pick picked again replaces itself,
// and each reads as a type and a size.

import { cleanUploadPath, formatBytes, type UploadPick } from '@harbex/core';

/** Path, file size and modification time; size and time 0 for a folder. */
export function pickIdentity(pick: UploadPick): string {
  return [pick.path, pick.file?.size ?? 0, pick.file?.lastModified ?? 0].join('\u0000');
}

/** New picks replace earlier ones of the same identity in their place; the rest go last. */
export function mergePicks(list: readonly UploadPick[], added: readonly UploadPick[]): UploadPick[] {
  const next = [...list];
  const at = new Map(next.map((p, i) => [pickIdentity(p), i]));
  for (const pick of added) {
    const key = pickIdentity(pick);
    const i = at.get(key);
    if (i === undefined) {
      at.set(key, next.length);
      next.push(pick);
    } else next[i] = pick;
  }
  return next;
}

export function pickName(pick: UploadPick): string {
  const segments = pick.path.split('/');
  return segments[segments.length - 1] || pick.path;
}

/** "文件夹", "文件" without an extension, else the extension in capitals, at most 8 characters. */
export function pickType(pick: UploadPick): string {
  if (!pick.file) return '文件夹';
  const name = pickName(pick);
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return '文件';
  return name.slice(dot + 1).toUpperCase().slice(0, 8);
}

export function pickSummary(picks: readonly UploadPick[], format: (bytes: number) => string = formatBytes): string | null {
  const files = picks.filter((p) => p.file);
  if (files.length > 0) {
    const total = files.reduce((sum, p) => sum + (p.file?.size ?? 0), 0);
    return `已选择 ${files.length} 个文件，总大小 ${format(total)}`;
  }
  return picks.length > 0 ? `已选择 ${picks.length} 个文件夹` : null;
}

/** Files of a file input: the path inside a chosen folder, else the name; bad paths are left out. */
export function picksFromFiles(files: Iterable<File>): UploadPick[] {
  const picks: UploadPick[] = [];
  for (const file of files) {
    const path = cleanUploadPath((file as File & { webkitRelativePath?: string }).webkitRelativePath || file.name);
    if (path) picks.push({ file, path });
  }
  return picks;
}
