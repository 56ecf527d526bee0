// Reading what was dropped onto the page: folders are walked through the file-system entries the
// browser offers, so that their files keep their paths and empty folders are kept too.

import { cleanUploadPath, type UploadPick } from '@harbex/core';
import { picksFromFiles } from './picks';

/** Several listeners receive the same drop; the first reader marks it. */
export const DROP_MARK = '__harbexFileDrop';

interface FsEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}
interface FsFileEntry extends FsEntry {
  file(ok: (file: File) => void, fail?: (error: unknown) => void): void;
}
interface FsDirectoryEntry extends FsEntry {
  createReader(): { readEntries(ok: (entries: FsEntry[]) => void, fail?: (error: unknown) => void): void };
}

function fileOf(entry: FsFileEntry): Promise<File | null> {
  return new Promise((resolve) => {
    try {
      entry.file(resolve, () => resolve(null));
    } catch {
      resolve(null);
    }
  });
}

/** Children in batches until one comes back empty; a failing listing counts as read so far. */
async function childrenOf(entry: FsDirectoryEntry): Promise<FsEntry[]> {
  const all: FsEntry[] = [];
  let reader: ReturnType<FsDirectoryEntry['createReader']>;
  try {
    reader = entry.createReader();
  } catch {
    return all;
  }
  for (;;) {
    const batch = await new Promise<FsEntry[] | null>((resolve) => {
      try {
        reader.readEntries(resolve, () => resolve(null));
      } catch {
        resolve(null);
      }
    });
    if (!batch || batch.length === 0) return all;
    all.push(...batch);
  }
}

async function walk(entry: FsEntry, parent: string, out: UploadPick[]): Promise<void> {
  const name = entry.name?.trim() ? entry.name : '';
  if (!name || name === '.' || name === '..') return;
  const path = parent ? `${parent}/${name}` : name;
  if (entry.isFile) {
    const file = await fileOf(entry as FsFileEntry);
    const clean = cleanUploadPath(path);
    if (file && clean) out.push({ file, path: clean });
    return;
  }
  if (!entry.isDirectory) return;
  const children = await childrenOf(entry as FsDirectoryEntry);
  if (children.length === 0) {
    const clean = cleanUploadPath(path);
    if (clean) out.push({ file: null, path: clean });
    return;
  }
  for (const child of children) await walk(child, path, out);
}

/**
 * The picks of a drop, or null when another listener already read it. The entries are taken
 * while the event is being dispatched: the dropped data is gone once it returns.
 */
export function readDrop(event: DragEvent): Promise<UploadPick[]> | null {
  const marked = event as DragEvent & { [DROP_MARK]?: boolean };
  if (marked[DROP_MARK]) return null;
  marked[DROP_MARK] = true;
  const data = event.dataTransfer;
  if (!data) return Promise.resolve([]);
  const entries: FsEntry[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file') continue;
    const entry = (item as DataTransferItem & { webkitGetAsEntry?: () => FsEntry | null }).webkitGetAsEntry?.();
    if (entry) entries.push(entry);
  }
  const plain = Array.from(data.files ?? []);
  return (async () => {
    const picks: UploadPick[] = [];
    for (const entry of entries) await walk(entry, '', picks);
    return picks.length > 0 ? picks : picksFromFiles(plain);
  })();
}
