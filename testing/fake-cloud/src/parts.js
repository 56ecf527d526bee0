// Uploaded parts on disk, in one temporary folder per service that is made when the first part
// arrives and removed when the service closes. Large uploads then sit in the system's file cache
// instead of the process's own memory, which costs far more to hand out than to fill.

import { mkdtemp, rm, unlink } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class PartFiles {
  constructor() {
    this.folder = null;
    this.files = new Set();
    this.seq = 0;
  }

  // The name of a new file for a part.
  async next() {
    this.folder ??= mkdtemp(join(tmpdir(), 'harbex-fake-cloud-'));
    const file = join(await this.folder, `part-${++this.seq}`);
    this.files.add(file);
    return file;
  }

  // A file may still be being read when it is dropped; the system keeps it until then.
  drop(file) {
    if (this.files.delete(file)) unlink(file).catch(() => undefined);
  }

  // Everything stored so far is gone, as after a reset of the state.
  clear() {
    for (const file of this.files) unlink(file).catch(() => undefined);
    this.files.clear();
  }

  async close() {
    const folder = this.folder;
    this.folder = null;
    this.files.clear();
    await folder?.then((made) => rm(made, { recursive: true, force: true }), () => undefined);
  }
}
