// The resume record store in fake-indexeddb.

import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deleteUploadRecord, listUploadRecords, saveUploadRecord } from '../../src/upload/records';
import type { UploadRecord } from '../../src/upload/types';

const scope = globalThis as { indexedDB?: IDBFactory };

const record = (localId: string, extra: Partial<UploadRecord> = {}): UploadRecord => ({
  localId,
  userId: 'u1',
  parentId: '0',
  name: `${localId}.bin`,
  size: 10,
  md5: 'd41d8cd98f00b204e9800998ecf8427e',
  chunkSize: 8,
  uploadId: `up-${localId}`,
  loaded: 8,
  updatedAt: 1,
  ...extra,
});

beforeEach(() => {
  scope.indexedDB = new IDBFactory();
});

/** A database of that name as an older page left it: version 1 without the store. */
function createWithoutStore(): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const open = (scope.indexedDB as IDBFactory).open('harbex-upload', 1);
    open.onsuccess = () => {
      open.result.close();
      resolve();
    };
    open.onerror = () => reject(open.error);
  });
}

describe('upload records', () => {
  it('keeps, replaces and deletes records, and lists only the resumable ones of the user', async () => {
    await saveUploadRecord(record('1'));
    await saveUploadRecord(record('1', { loaded: 9 }));
    await saveUploadRecord(record('2', { userId: 'u2' }));
    await saveUploadRecord(record('3', { uploadId: '' }));
    await saveUploadRecord(record('4', { md5: '' }));
    expect(await listUploadRecords('u1')).toEqual([record('1', { loaded: 9 })]);
    await deleteUploadRecord('1');
    expect(await listUploadRecords('u1')).toEqual([]);
    expect(await listUploadRecords('u2')).toHaveLength(1);
  });

  it('adds the store to a database of that name that lacks it', async () => {
    await createWithoutStore();
    await saveUploadRecord(record('5'));
    expect(await listUploadRecords('u1')).toEqual([record('5')]);
  });

  it('opens the repaired database again on the next page load', async () => {
    await createWithoutStore();
    await saveUploadRecord(record('8'));
    // A new page: the module starts without the database it opened, on the same profile.
    vi.resetModules();
    const later = await import('../../src/upload/records');
    await later.saveUploadRecord(record('9'));
    expect((await later.listUploadRecords('u1')).map((r) => r.localId).sort()).toEqual(['8', '9']);
  });

  it('swallows every failure when IndexedDB is missing', async () => {
    delete scope.indexedDB;
    await expect(saveUploadRecord(record('6'))).resolves.toBeUndefined();
    await expect(deleteUploadRecord('6')).resolves.toBeUndefined();
    expect(await listUploadRecords('u1')).toEqual([]);
  });

  it('tries to open again after a failed open', async () => {
    let calls = 0;
    const real = new IDBFactory();
    scope.indexedDB = {
      open: (...args: [string, number]) => {
        if (++calls === 1) throw new Error('boom');
        return real.open(...args);
      },
    } as unknown as IDBFactory;
    await saveUploadRecord(record('7'));
    await saveUploadRecord(record('7'));
    expect(await listUploadRecords('u1')).toEqual([record('7')]);
  });
});
