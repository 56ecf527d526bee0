// The upload engine's records: one task per file, the resume record kept in IndexedDB, the
// results of a batch, and the placement of picked folders.

import type { ConflictStrategy } from '@harbex/shared';
import type { EntityId } from '../types';

export type UploadTaskStatus = 'queued' | 'hashing' | 'uploading' | 'paused' | 'done' | 'failed' | 'instant' | 'expired';

export interface UploadTask {
  localId: string;
  name: string;
  size: number;
  /** Bytes the service holds or has acknowledged so far. */
  loaded: number;
  /** Bytes read so far while the file is hashed, which takes long for a large file. */
  hashed?: number;
  status: UploadTaskStatus;
  error?: string;
  nodeId?: EntityId;
  parentId: EntityId;
  uploadId?: string;
  md5?: string;
  chunkSize?: number;
  speedBps?: number;
  /** A session exists, so the upload can continue after the page is closed. */
  resumable: boolean;
  strategy?: ConflictStrategy;
}

/** Metadata of an upload with a session; never file content. */
export interface UploadRecord {
  localId: string;
  userId: string;
  parentId: EntityId;
  name: string;
  size: number;
  md5: string;
  chunkSize: number;
  uploadId: string;
  loaded: number;
  updatedAt: number;
}

export interface UploadFailure {
  name: string;
  error: string;
}

export interface UploadBatchResult {
  created: EntityId[];
  failed: UploadFailure[];
}

export interface UploadActionResult {
  ok: boolean;
  message?: string;
}

export interface PlacedUpload {
  file: File;
  parentId: EntityId;
  /** The folder path below the target; empty for the target itself. */
  dir: string;
}

export interface PlaceFailure {
  name: string;
  error: string;
}

export interface PlaceResult {
  files: PlacedUpload[];
  failed: PlaceFailure[];
  /** Empty folders placed. */
  folders: number;
}

/** The whole file is hashed in blocks of this size. */
export const HASH_BLOCK = 4 * 1024 * 1024;
/** Parts sent through the API as JSON, for the host that cannot send them directly. */
export const API_PART_SIZE = 1024 * 1024;
/** Parts in flight per file. */
export const WORKERS_PER_FILE = 3;
export const MAX_CONCURRENT_FILES = 8;
