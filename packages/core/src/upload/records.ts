// Resume records in IndexedDB ("harbex-upload", store "sessions", keyed by the task's local id).
// Metadata only, never file content, and never in localStorage. Callers swallow every failure:
// a lost record only loses resuming after the page is closed.

import type { UploadRecord } from './types';

export const UPLOAD_DB_NAME = 'harbex-upload';
export const UPLOAD_STORE = 'sessions';

const OPEN_FAILED = '打开上传记录失败';
const IO_FAILED = '上传记录读写失败';

/** Where the engine keeps its records; the IndexedDB store below unless a test gives another. */
export interface UploadRecordStore {
  list(userId: string): Promise<UploadRecord[]>;
  save(record: UploadRecord): Promise<void>;
  remove(localId: string): Promise<void>;
}

let opened: { factory: IDBFactory; db: Promise<IDBDatabase> } | null = null;

function failure(error: DOMException | null | undefined, fallback: string): Error {
  return error ? new Error(error.message || fallback) : new Error(fallback);
}

/** Without a version the database opens at whatever version it has (a new one gets version 1). */
function openOnce(factory: IDBFactory, version?: number): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = version === undefined ? factory.open(UPLOAD_DB_NAME) : factory.open(UPLOAD_DB_NAME, version);
    } catch (error) {
      reject(error instanceof Error ? error : new Error(OPEN_FAILED));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(UPLOAD_STORE)) db.createObjectStore(UPLOAD_STORE, { keyPath: 'localId' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(failure(request.error, OPEN_FAILED));
    request.onblocked = () => reject(new Error(OPEN_FAILED));
  });
}

async function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  // Never a fixed version: once the store was added below, the database stays at the higher
  // version, and asking for an older one would fail on every later page load.
  let db = await openOnce(factory);
  if (!db.objectStoreNames.contains(UPLOAD_STORE)) {
    // A database of this name without the store (left by an older page): one more version adds it.
    const next = db.version + 1;
    db.close();
    db = await openOnce(factory, next);
  }
  // Another page upgrading the database must not be blocked by this one.
  db.onversionchange = () => {
    db.close();
    opened = null;
  };
  return db;
}

/** Opened once per page and shared; a failed open is forgotten so that the next call tries again. */
function database(): Promise<IDBDatabase> {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  if (!factory) return Promise.reject(new Error('indexedDB unavailable'));
  if (opened && opened.factory === factory) return opened.db;
  const db = openDatabase(factory);
  const entry = { factory, db };
  opened = entry;
  db.catch(() => {
    if (opened === entry) opened = null;
  });
  return db;
}

async function run<T>(mode: IDBTransactionMode, body: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await database();
  return new Promise<T>((resolve, reject) => {
    let request: IDBRequest<T>;
    try {
      const tx = db.transaction(UPLOAD_STORE, mode);
      request = body(tx.objectStore(UPLOAD_STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(failure(tx.error ?? request.error, IO_FAILED));
      tx.onabort = () => reject(failure(tx.error, IO_FAILED));
    } catch (error) {
      reject(error instanceof Error ? error : new Error(IO_FAILED));
    }
  });
}

function isRecord(value: unknown): value is UploadRecord {
  if (!value || typeof value !== 'object') return false;
  const r = value as Partial<UploadRecord>;
  return typeof r.localId === 'string' && typeof r.name === 'string' && typeof r.size === 'number';
}

/** The user's records that can be resumed (a session and an MD5); any failure gives none. */
export async function listUploadRecords(userId: string): Promise<UploadRecord[]> {
  try {
    const all = await run<unknown[]>('readonly', (store) => store.getAll());
    return all.filter(isRecord).filter((r) => r.userId === userId && !!r.uploadId && !!r.md5);
  } catch {
    return [];
  }
}

export async function saveUploadRecord(record: UploadRecord): Promise<void> {
  try {
    await run('readwrite', (store) => store.put({ ...record }));
  } catch {
    // Only resuming after the page is closed is lost; the upload itself goes on.
  }
}

export async function deleteUploadRecord(localId: string): Promise<void> {
  try {
    await run('readwrite', (store) => store.delete(localId));
  } catch {
    // At worst a stale record remains, which the service refuses when it is resumed.
  }
}

export const indexedDbUploadRecords: UploadRecordStore = {
  list: listUploadRecords,
  save: saveUploadRecord,
  remove: deleteUploadRecord,
};
