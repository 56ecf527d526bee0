// Upload sessions; the engine that drives them lives with the interface.

import type { ConflictStrategy } from '@harbex/shared';
import { GATEWAY_UNREACHABLE_MESSAGE, type HttpClient } from '../http';
import type {
  EntityId,
  PartUrl,
  PartUrlsData,
  UploadCompleteResult,
  UploadedPartsData,
  UploadInitResult,
  UploadPartPlan,
} from '../types';
import { compact, seg } from './util';

/** 8 MiB, within the service's maximum. */
export const DEFAULT_CHUNK_SIZE = 8388608;
export const DEFAULT_STRATEGY: ConflictStrategy = 'rename';

export interface UploadInitRequest {
  parent_id: EntityId;
  name: string;
  size: number;
  md5: string;
  chunk_size: number;
  parts: UploadPartPlan[];
  conflict_strategy?: ConflictStrategy;
}

export class UploadApi {
  constructor(private readonly http: HttpClient) {}

  init(req: UploadInitRequest): Promise<UploadInitResult> {
    return this.http.post(
      '/upload/init',
      compact({
        parent_id: req.parent_id,
        name: req.name,
        size: req.size,
        md5: req.md5,
        chunk_size: req.chunk_size,
        parts: req.parts,
        conflict_strategy: req.conflict_strategy,
      }),
    );
  }

  partUrls(uploadId: string, indexes: readonly number[]): Promise<PartUrlsData> {
    return this.http.post(`/upload/${seg(uploadId)}/url`, { part_indexes: indexes });
  }

  /** For hosts that cannot send the direct PUT; a large part would be cut off by a time-out. */
  sendPart(uploadId: string, index: number, data: string): Promise<null> {
    return this.http.post(`/upload/${seg(uploadId)}/part`, { index, data }, { timeoutMs: 0 });
  }

  uploadedParts(uploadId: string): Promise<UploadedPartsData> {
    return this.http.get(`/upload/${seg(uploadId)}/parts`);
  }

  complete(uploadId: string, req: { md5?: string; conflict_strategy?: ConflictStrategy } = {}): Promise<UploadCompleteResult> {
    return this.http.post(
      `/upload/${seg(uploadId)}/complete`,
      compact({ md5: req.md5, conflict_strategy: req.conflict_strategy }),
    );
  }

  abort(uploadId: string): Promise<null> {
    return this.http.post(`/upload/${seg(uploadId)}/abort`, {});
  }

  async listMissingParts(uploadId: string, total: number): Promise<number[]> {
    const data = await this.uploadedParts(uploadId);
    const have = new Set(Array.isArray(data?.indexes) ? data.indexes : []);
    const missing: number[] = [];
    for (let i = 0; i < total; i++) if (!have.has(i)) missing.push(i);
    return missing;
  }
}

/** One empty part for an empty file; MD5s are left for the caller to fill from the content. */
export function planParts(size: number, chunkSize: number = DEFAULT_CHUNK_SIZE): UploadPartPlan[] {
  if (!(size > 0)) return [{ index: 0, size: 0, md5: '' }];
  const count = Math.ceil(size / chunkSize);
  const parts: UploadPartPlan[] = [];
  for (let i = 0; i < count; i++) parts.push({ index: i, size: Math.min(chunkSize, size - i * chunkSize), md5: '' });
  return parts;
}

export const CANCELLED_MESSAGE = '已取消';

function abortError(): Error {
  const error = new Error(CANCELLED_MESSAGE);
  error.name = 'AbortError';
  return error;
}

/**
 * The least time between two progress reports of a part. The system web view tells upload
 * progress for every 8 KiB it sends, a thousand times per part, and every report redraws the
 * transfer lists; growth in between is added to the next report.
 */
export const PROGRESS_INTERVAL_MS = 50;

/** A part as a slice of a platform file, or its bytes already read. */
export type PartBody = Blob | ArrayBuffer;

export function partBodySize(body: PartBody): number {
  return body instanceof Blob ? body.size : body.byteLength;
}

/**
 * Sends one part to its signed address. XMLHttpRequest, not fetch: the system web view drops a
 * fetch with a Blob body before it leaves the page. No credentials: signed addresses need no
 * login, and an Authorization header could fail the cross-origin request.
 */
export function putPart(
  part: PartUrl,
  body: PartBody,
  signal?: AbortSignal,
  onProgress?: (delta: number) => void,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    const xhr = new XMLHttpRequest();
    let reported = 0;
    let seen = 0;
    let reportedAt = -Infinity;
    const report = (loaded: number, atOnce?: boolean) => {
      seen = Math.max(seen, loaded);
      const at = Date.now();
      if (!atOnce && at - reportedAt < PROGRESS_INTERVAL_MS) return;
      const delta = seen - reported;
      if (delta > 0) {
        reported = seen;
        reportedAt = at;
        onProgress?.(delta);
      }
    };
    const onAbort = () => xhr.abort();
    const finish = (error?: Error) => {
      signal?.removeEventListener('abort', onAbort);
      if (error) reject(error);
      else resolve();
    };
    try {
      xhr.open(part.method || 'PUT', part.url);
      xhr.withCredentials = false;
      for (const [name, value] of Object.entries(part.headers ?? {})) if (value) xhr.setRequestHeader(name, value);
      xhr.upload.onprogress = (event) => {
        if (event.lengthComputable) report(event.loaded);
      };
      xhr.onload = () => {
        if (xhr.status >= 200 && xhr.status <= 299) {
          report(partBodySize(body), true);
          finish();
        } else if (xhr.status === 502 && xhr.responseText === GATEWAY_UNREACHABLE_MESSAGE) {
          // The desktop shell's gateway lost the connection to the storage: a transport
          // failure like a dropped connection, which pauses the upload instead of ending it.
          finish(new Error('发送失败'));
        } else {
          finish(new Error(`分片 ${part.index} 上传失败（HTTP ${xhr.status}）`));
        }
      };
      xhr.onerror = () => finish(new Error('发送失败'));
      xhr.onabort = () => finish(abortError());
      signal?.addEventListener('abort', onAbort, { once: true });
      xhr.send(body);
    } catch (error) {
      finish(error instanceof Error ? error : new Error(String(error)));
    }
  });
}
