// The page's upload engine as the desktop shell runs it: the API on the page's own origin (the
// gateway adds the session), signed part addresses moved onto that origin, three part workers.
// The file is picked from disk, as a user picks one: in the page's file chooser, or (when a
// picked file's handle is given) in the shell's own chooser, read through the gateway.

import { pageResourceUrl, shellBackedFile, uploadApi, UploadEngine, type ShellEntry, type UploadRecord, type UploadRecordStore } from '@harbex/core';

type ShellPick = Pick<ShellEntry, 'token' | 'name' | 'size' | 'modified'>;

declare global {
  interface Window {
    uploadBench: (shellPick?: ShellPick) => Promise<{ ms: number; hashMs: number; status: string; created?: string; error?: string }>;
  }
}

// Resume records are no part of the rate: kept in memory, not in IndexedDB.
const records: UploadRecordStore = {
  list: async () => [] as UploadRecord[],
  save: async () => undefined,
  remove: async () => undefined,
};

window.uploadBench = async (shellPick) => {
  const file = shellPick ? shellBackedFile(shellPick) : document.querySelector<HTMLInputElement>('#pick')?.files?.[0];
  if (!file) throw new Error('no file picked');
  const engine = new UploadEngine({ api: uploadApi, route: 'direct', partAddress: pageResourceUrl, records });
  let uploadingAt = 0;
  engine.subscribe(() => {
    if (!uploadingAt && engine.getTasks().some((t) => t.status === 'uploading')) uploadingAt = performance.now();
  });
  const t0 = performance.now();
  const result = await engine.start('0', [file], 'rename');
  const ms = performance.now() - t0;
  const task = engine.getTasks()[0];
  return {
    ms,
    hashMs: uploadingAt ? uploadingAt - t0 : ms,
    status: task?.status ?? 'none',
    created: result.created[0],
    error: task?.status === 'done' ? undefined : JSON.stringify({ result, task }),
  };
};
