// The upload engine: one task per file, hashed, opened at the service (which may answer at once
// with an instant upload), sent part by part with three workers, and completed. Every upload with
// a session keeps a resume record, so that picking the same file again after the page was closed
// continues where the service stopped. Pausing only stops the requests in flight.
//
// The engine holds no interface state; a view subscribes to its task list.

import type { ConflictStrategy } from '@harbex/shared';
import { DEFAULT_CHUNK_SIZE, planParts, putPart, type PartBody, type UploadApi } from '../api/upload';
import type { EntityId, PartUrl, PartUrlsData, UploadPartPlan } from '../types';
import { pushSpeed, type SpeedWindow } from '../transfers/speed';
import { hashContent, hashSlice, isPlatformBlob, readBounded, READ_STALL_MS, toBase64, type ReadLimits } from './hashing';
import { indexedDbUploadRecords, type UploadRecordStore } from './records';
import {
  canRetryUpload,
  isDone,
  isRetryableUploadError,
  isUploadSessionGone,
  newLocalId,
  noPartUrl,
  UPLOAD_MESSAGES,
  uploadErrorText,
} from './task';
import {
  API_PART_SIZE,
  HASH_BLOCK,
  MAX_CONCURRENT_FILES,
  WORKERS_PER_FILE,
  type UploadActionResult,
  type UploadBatchResult,
  type UploadFailure,
  type UploadRecord,
  type UploadTask,
} from './types';

export type PartSender = typeof putPart;

/** "direct": parts go to signed part addresses; "api": as JSON through the signed-in API. */
export type PartRoute = 'direct' | 'api';

export interface UploadEngineOptions {
  api: Pick<UploadApi, 'init' | 'uploadedParts' | 'partUrls' | 'sendPart' | 'complete'>;
  route?: PartRoute;
  /** Where a signed part address is sent; inside the desktop shell, onto the page's own origin. */
  partAddress?: (url: string) => string;
  sendPart?: PartSender;
  records?: UploadRecordStore;
  onNodeCreated?: (parentId: EntityId) => void;
  /** Part size of the direct route; the gateway takes at most 16 MiB per request. */
  partSize?: number;
  hashBlock?: number;
  /** How long a read of the local file may bring nothing before it is taken as stuck. */
  readStallMs?: number;
  now?: () => number;
}

type RunResult = 'done' | 'paused' | 'failed';

/** Rounded down, 1 when not a finite number, kept between 1 and 8. */
export function concurrencySlots(slots: number): number {
  const n = Number.isFinite(slots) ? Math.floor(slots) : 1;
  return Math.min(MAX_CONCURRENT_FILES, Math.max(1, n));
}

/** Thrown at a checkpoint when the task was asked to pause. */
class PauseSignal extends Error {
  constructor() {
    super('paused');
  }
}

function isAbort(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

function sizeOf(plan: readonly UploadPartPlan[], indexes: Iterable<number>): number {
  let total = 0;
  for (const index of new Set(indexes)) total += plan[index]?.size ?? 0;
  return total;
}

/**
 * What a part request sends. The platform's own slice goes as it is: the request reads it from
 * the file, so the part is never copied into the page. Its first byte is read beforehand, so
 * that a file that can no longer be read fails with the platform's reason rather than as a
 * dropped request. A shell-backed slice carries no bytes: it is read first and its bytes sent
 * as they are, because the system web view sends a blob made of them at two thirds the speed.
 */
async function partBody(slice: Blob, limits: ReadLimits): Promise<PartBody> {
  if (isPlatformBlob(slice)) {
    // One byte: the whole read, which is not the road that stops on files on disk.
    await readBounded(slice.slice(0, 1), limits, 'whole');
    return slice;
  }
  const bytes = await readBounded(slice, limits);
  return bytes.byteLength === bytes.buffer.byteLength ? (bytes.buffer as ArrayBuffer) : bytes.slice().buffer;
}

interface PartDigests {
  chunkSize: number;
  md5: string;
  parts: string[];
}

export class UploadEngine {
  private tasks: readonly UploadTask[] = [];
  private readonly listeners = new Set<() => void>();
  private readonly files = new Map<string, File>();
  private readonly pauseAsked = new Set<string>();
  private readonly claimed = new Set<string>();
  private readonly controllers = new Map<string, AbortController>();
  private readonly speeds = new Map<string, SpeedWindow>();
  private readonly digests = new Map<string, PartDigests>();
  private chain: Promise<unknown> = Promise.resolve();
  private recordWrites: Promise<void> = Promise.resolve();
  private concurrency = 1;
  private userId: string | null = null;
  private restoreSeq = 0;

  private readonly api: UploadEngineOptions['api'];
  private readonly route: PartRoute;
  private readonly partAddress: (url: string) => string;
  private readonly sendPart: PartSender;
  private readonly records: UploadRecordStore;
  private readonly partSize: number;
  private readonly hashBlock: number;
  private readonly readStallMs: number;
  private readonly now: () => number;
  private onNodeCreated?: (parentId: EntityId) => void;

  constructor(options: UploadEngineOptions) {
    this.api = options.api;
    this.route = options.route ?? 'direct';
    this.partAddress = options.partAddress ?? ((url) => url);
    this.sendPart = options.sendPart ?? putPart;
    this.records = options.records ?? indexedDbUploadRecords;
    this.partSize = options.partSize ?? DEFAULT_CHUNK_SIZE;
    this.hashBlock = options.hashBlock ?? HASH_BLOCK;
    this.readStallMs = options.readStallMs ?? READ_STALL_MS;
    this.now = options.now ?? Date.now;
    this.onNodeCreated = options.onNodeCreated;
  }

  // ---- the task list, for views ----

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The same array until something changes. */
  readonly getTasks = (): readonly UploadTask[] => this.tasks;

  setNodeCreatedHandler(handler: ((parentId: EntityId) => void) | undefined): void {
    this.onNodeCreated = handler;
  }

  // The list is replaced synchronously: a drain that starts in the same turn must see a task
  // queued a moment ago, before any view has re-rendered.
  private setTasks(next: readonly UploadTask[]): void {
    this.tasks = next;
    for (const listener of [...this.listeners]) listener();
  }

  private task(id: string): UploadTask | undefined {
    return this.tasks.find((t) => t.localId === id);
  }

  private update(id: string, patch: Partial<UploadTask>): void {
    const at = this.tasks.findIndex((t) => t.localId === id);
    if (at < 0) return;
    const next = [...this.tasks];
    next[at] = { ...next[at], ...patch };
    this.setTasks(next);
  }

  // ---- resume records ----

  private recordOf(task: UploadTask): UploadRecord | null {
    if (!this.userId || !task.uploadId || !task.md5 || !task.chunkSize) return null;
    return {
      localId: task.localId,
      userId: this.userId,
      parentId: task.parentId,
      name: task.name,
      size: task.size,
      md5: task.md5,
      chunkSize: task.chunkSize,
      uploadId: task.uploadId,
      loaded: task.loaded,
      updatedAt: this.now(),
    };
  }

  // Writes go one after another, so that the last one written is the last one asked for.
  private writeRecord(write: () => Promise<void>): Promise<void> {
    this.recordWrites = this.recordWrites.then(write).catch(() => undefined);
    return this.recordWrites;
  }

  /** `loaded` is what the service is known to hold, never bytes of parts still in flight. */
  private saveRecord(id: string, loaded?: number): Promise<void> {
    const task = this.task(id);
    const record = task && this.recordOf(loaded === undefined ? task : { ...task, loaded });
    if (!record) return this.recordWrites;
    return this.writeRecord(() => this.records.save(record));
  }

  private deleteRecord(id: string): Promise<void> {
    return this.writeRecord(() => this.records.remove(id));
  }

  /** Adds a paused task in front of the list for every record of the user not listed yet. */
  async restore(userId: string): Promise<void> {
    this.userId = userId;
    const seq = ++this.restoreSeq;
    const records = await this.records.list(userId).catch(() => [] as UploadRecord[]);
    if (seq !== this.restoreSeq) return;
    const listed = new Set(this.tasks.map((t) => t.localId));
    const restored: UploadTask[] = records
      .filter((r) => !listed.has(r.localId))
      .map((r) => ({
        localId: r.localId,
        name: r.name,
        size: r.size,
        loaded: r.loaded,
        status: 'paused',
        parentId: r.parentId,
        uploadId: r.uploadId,
        md5: r.md5,
        chunkSize: r.chunkSize,
        resumable: true,
      }));
    if (restored.length > 0) this.setTasks([...restored, ...this.tasks]);
  }

  // ---- public actions ----

  holdsFile(id: string): boolean {
    return this.files.has(id);
  }

  /** Applies to drains started later. */
  setConcurrency(slots: number): void {
    this.concurrency = concurrencySlots(slots);
  }

  /** Resolves when this batch has been run. */
  start(parentId: EntityId, files: readonly File[], strategy?: ConflictStrategy): Promise<UploadBatchResult> {
    const chosen = strategy ?? 'rename';
    const batch: UploadTask[] = files.map((file) => ({
      localId: newLocalId(this.now()),
      name: file.name,
      size: file.size,
      loaded: 0,
      status: 'queued',
      parentId,
      resumable: false,
      strategy: chosen,
    }));
    batch.forEach((task, i) => {
      this.files.set(task.localId, files[i]);
      this.pauseAsked.delete(task.localId);
    });
    this.setTasks([...this.tasks, ...batch]);
    return this.job(async () => {
      await this.drain();
      return this.batchResult(batch.map((t) => t.localId));
    });
  }

  pause(id: string): void {
    const task = this.task(id);
    if (!task || !(task.status === 'queued' || task.status === 'hashing' || task.status === 'uploading')) return;
    this.pauseAsked.add(id);
    this.speeds.delete(id);
    this.controllers.get(id)?.abort();
    if (task.status === 'queued') {
      this.update(id, { status: 'paused', speedBps: undefined });
      void this.saveRecord(id);
    }
  }

  /**
   * Drops a task that has not finished, whatever step it is at: its reads and requests are cut,
   * its row and record go, and the queue goes on. Parts the service already holds are left to
   * expire with their session.
   */
  cancel(id: string): void {
    const task = this.task(id);
    if (!task || isDone(task)) return;
    this.pauseAsked.add(id);
    this.controllers.get(id)?.abort();
    this.files.delete(id);
    this.digests.delete(id);
    this.speeds.delete(id);
    this.setTasks(this.tasks.filter((t) => t.localId !== id));
    void this.deleteRecord(id);
  }

  resume(id: string, file?: File): Promise<UploadActionResult> {
    return this.job(() => this.resumeNow(id, file));
  }

  clearFinished(): void {
    const finished = this.tasks.filter((t) => ['done', 'failed', 'instant', 'expired'].includes(t.status));
    if (finished.length === 0) return;
    for (const task of finished) {
      this.files.delete(task.localId);
      this.pauseAsked.delete(task.localId);
      this.digests.delete(task.localId);
      void this.deleteRecord(task.localId);
    }
    const gone = new Set(finished.map((t) => t.localId));
    this.setTasks(this.tasks.filter((t) => !gone.has(t.localId)));
  }

  // ---- scheduling ----

  /** Start and resume jobs run one after another; a failed job does not stop the chain. */
  private job<T>(body: () => Promise<T>): Promise<T> {
    const run = this.chain.then(body);
    this.chain = run.catch(() => undefined);
    return run;
  }

  private batchResult(ids: readonly string[]): UploadBatchResult {
    const created: EntityId[] = [];
    const failed: UploadFailure[] = [];
    for (const id of ids) {
      const t = this.task(id);
      if (!t) continue;
      if ((t.status === 'done' || t.status === 'instant') && t.nodeId) created.push(t.nodeId);
      else if (t.status === 'failed' || t.status === 'expired' || (t.status === 'paused' && t.error)) {
        failed.push({ name: t.name, error: t.error || UPLOAD_MESSAGES.SEND_FAILED });
      }
    }
    return { created, failed };
  }

  private async drain(): Promise<void> {
    const pumps = this.concurrency === 1 ? 1 : Math.min(MAX_CONCURRENT_FILES, this.concurrency);
    await Promise.all(Array.from({ length: pumps }, () => this.pump()));
  }

  /** Runs claimable tasks in list order; stops when none is left or a run ended paused. */
  private async pump(): Promise<void> {
    for (;;) {
      const next = this.tasks.find(
        (t) => t.status === 'queued' && this.files.has(t.localId) && !this.pauseAsked.has(t.localId) && !this.claimed.has(t.localId),
      );
      if (!next) return;
      const file = this.files.get(next.localId) as File;
      this.claimed.add(next.localId);
      let result: RunResult;
      try {
        result = await this.runOne(next.localId, file);
      } finally {
        this.claimed.delete(next.localId);
      }
      if (result === 'paused') return;
    }
  }

  private async resumeNow(id: string, given?: File): Promise<UploadActionResult> {
    let task = this.task(id);
    if (!task || !canRetryUpload(task)) return { ok: false, message: UPLOAD_MESSAGES.NOT_PAUSED };
    const file = given ?? this.files.get(id);
    if (!file) return { ok: false, message: UPLOAD_MESSAGES.PICK_AGAIN };
    if (given && (given.name !== task.name || given.size !== task.size)) {
      this.update(id, { error: UPLOAD_MESSAGES.MISMATCH });
      return { ok: false, message: UPLOAD_MESSAGES.MISMATCH };
    }
    if (task.status === 'expired') {
      // The service dropped the session and every part with it: a retry opens a new one.
      this.update(id, { uploadId: undefined, loaded: 0, resumable: false });
      task = this.task(id) as UploadTask;
    }
    this.pauseAsked.delete(id);
    if (given && task.md5) {
      // Same name and size is not the same file: the session's parts belong to the old content.
      this.update(id, { status: 'hashing', hashed: 0, error: undefined, speedBps: undefined });
      let hashed: { md5: string; parts: string[] };
      const controller = new AbortController();
      this.controllers.set(id, controller);
      try {
        hashed = await hashContent(
          given,
          task.chunkSize ?? this.partSize,
          this.hashBlock,
          () => {
            if (this.pauseAsked.has(id)) throw new PauseSignal();
          },
          (bytes) => this.update(id, { hashed: bytes }),
          this.readLimits(controller.signal),
        );
      } catch (error) {
        if (error instanceof PauseSignal || (isAbort(error) && this.pauseAsked.has(id))) {
          this.update(id, { status: 'paused' });
          return { ok: true };
        }
        const message = uploadErrorText(error);
        this.update(id, { status: 'paused', error: message });
        return { ok: false, message };
      } finally {
        if (this.controllers.get(id) === controller) this.controllers.delete(id);
      }
      if (hashed.md5 !== task.md5) {
        this.pauseAsked.add(id);
        this.update(id, { status: 'paused', error: UPLOAD_MESSAGES.OTHER_CONTENT });
        await this.drain();
        return { ok: false, message: UPLOAD_MESSAGES.OTHER_CONTENT };
      }
      if (task.chunkSize) this.digests.set(id, { chunkSize: task.chunkSize, md5: hashed.md5, parts: hashed.parts });
    }
    if (this.claimed.has(id)) return { ok: true };
    this.files.set(id, file);
    this.pauseAsked.delete(id);
    this.speeds.delete(id);
    this.update(id, { status: 'queued', error: undefined, speedBps: undefined });
    this.claimed.add(id);
    let result: RunResult;
    try {
      result = await this.runOne(id, file);
    } finally {
      this.claimed.delete(id);
    }
    if (result !== 'paused') await this.drain();
    const after = this.task(id);
    if (after?.status === 'expired') return { ok: false, message: after.error };
    if (after?.status === 'failed') return { ok: false, message: after.error || UPLOAD_MESSAGES.SEND_FAILED };
    if (after?.status === 'paused' && after.error) return { ok: false, message: after.error };
    return { ok: true };
  }

  // ---- one task ----

  private readLimits(signal: AbortSignal): ReadLimits {
    return { signal, stallMs: this.readStallMs };
  }

  private async runOne(id: string, file: File): Promise<RunResult> {
    const controller = new AbortController();
    this.controllers.set(id, controller);
    // A report or a worker that outlives the run must not change the state the run ended in.
    let ended = false;
    // What the service is known to hold; undefined until the run has asked it.
    let held: number | undefined;
    const checkpoint = () => {
      if (this.pauseAsked.has(id) || controller.signal.aborted) throw new PauseSignal();
    };
    // A pause or cancel ends a read on its way, not only the next one.
    const limits = this.readLimits(controller.signal);
    try {
      let task = this.task(id);
      if (!task) throw new Error(UPLOAD_MESSAGES.LOST);

      if (!task.md5 || !task.chunkSize) {
        this.speeds.delete(id);
        this.update(id, { status: 'hashing', hashed: 0, speedBps: undefined, error: undefined });
        const chunkSize = this.route === 'api' ? API_PART_SIZE : this.partSize;
        const hashed = await hashContent(
          file,
          chunkSize,
          this.hashBlock,
          checkpoint,
          (bytes) => {
            if (!ended) this.update(id, { hashed: bytes });
          },
          limits,
        );
        this.digests.set(id, { chunkSize, md5: hashed.md5, parts: hashed.parts });
        this.update(id, { md5: hashed.md5, chunkSize });
      }
      checkpoint();

      task = this.task(id);
      if (task && task.md5 && task.chunkSize && !task.uploadId) {
        const { md5, chunkSize } = task;
        const plan = planParts(task.size, chunkSize);
        const known = this.digests.get(id);
        const usable = known && known.chunkSize === chunkSize && known.md5 === md5 && known.parts.length === plan.length;
        for (const part of plan) {
          checkpoint();
          part.md5 = usable
            ? known.parts[part.index]
            : await hashSlice(file, part.index * chunkSize, part.index * chunkSize + part.size, this.hashBlock, checkpoint, limits);
        }
        const reply = await this.api.init({
          parent_id: task.parentId,
          name: task.name,
          size: task.size,
          md5,
          chunk_size: chunkSize,
          parts: plan,
          conflict_strategy: task.strategy ?? 'rename',
        });
        if (reply?.instant) {
          this.update(id, { status: 'instant', loaded: task.size, nodeId: reply.node_id, resumable: false, speedBps: undefined });
          this.digests.delete(id);
          await this.deleteRecord(id);
          this.onNodeCreated?.(task.parentId);
          return 'done';
        }
        if (!reply?.upload_id) throw new Error(UPLOAD_MESSAGES.NO_UPLOAD_ID);
        const stored = sizeOf(plan, Array.isArray(reply.parts) ? reply.parts : []);
        this.update(id, { uploadId: reply.upload_id, loaded: stored, status: 'uploading', resumable: true, error: undefined });
        await this.saveRecord(id);
      }

      task = this.task(id);
      if (!task || !task.uploadId || !task.chunkSize) throw new Error(UPLOAD_MESSAGES.LOST);
      const { uploadId, size, chunkSize } = task;
      const plan = planParts(size, chunkSize);
      const listed = await this.api.uploadedParts(uploadId);
      const have = new Set(Array.isArray(listed?.indexes) ? listed.indexes : []);
      let finished = sizeOf(plan, have);
      held = finished;
      this.speeds.delete(id);
      this.update(id, { loaded: finished, status: 'uploading', error: undefined, speedBps: undefined });
      checkpoint();

      const queue = plan.filter((p) => !have.has(p.index)).map((p) => p.index);
      const inFlight = new Map<number, number>();
      const report = () => {
        if (ended || this.pauseAsked.has(id)) return;
        let shown = finished;
        for (const bytes of inFlight.values()) shown += bytes;
        shown = Math.min(size, shown);
        const window = pushSpeed(this.speeds.get(id), shown, this.now());
        this.speeds.set(id, window);
        this.update(id, { status: 'uploading', loaded: shown, speedBps: window.bps });
      };
      const partDone = (index: number, bytes: number) => {
        inFlight.delete(index);
        if (ended) return;
        finished += bytes;
        held = finished;
        report();
        void this.saveRecord(id, finished);
      };

      // The address of the part taken next is asked for while this one is sent, so that no
      // worker waits for an address between two parts.
      const addresses = new Map<number, Promise<PartUrlsData>>();
      const addressOf = (index: number): Promise<PartUrlsData> => {
        const asked = addresses.get(index) ?? this.api.partUrls(uploadId, [index]);
        addresses.delete(index);
        return asked;
      };
      const askAhead = () => {
        const next = queue[0];
        if (next === undefined || addresses.has(next)) return;
        const asked = this.api.partUrls(uploadId, [next]);
        asked.catch(() => undefined); // heard by the worker that takes the part, if any does
        addresses.set(next, asked);
      };

      const worker = async () => {
        for (;;) {
          if (this.pauseAsked.has(id) || controller.signal.aborted || ended) return;
          const index = queue.shift();
          if (index === undefined) return;
          const part = plan[index];
          const from = index * chunkSize;
          const slice = file.slice(from, from + part.size);
          if (this.route === 'api') {
            await this.api.sendPart(uploadId, index, toBase64(await readBounded(slice, limits)));
            if (this.pauseAsked.has(id)) return;
            partDone(index, part.size);
          } else {
            // Both on their way at once; a failed read is still the failure told.
            const address = addressOf(index);
            address.catch(() => undefined);
            const body = await partBody(slice, limits);
            const urls = await address;
            const entry = (Array.isArray(urls?.parts) ? urls.parts : []).find((p: PartUrl) => p.index === index);
            if (!entry) throw new Error(noPartUrl(index));
            inFlight.set(index, 0);
            askAhead();
            await this.sendPart({ ...entry, url: this.partAddress(entry.url) }, body, controller.signal, (delta) => {
              if (!inFlight.has(index)) return;
              inFlight.set(index, (inFlight.get(index) ?? 0) + delta);
              report();
            });
            partDone(index, part.size);
          }
        }
      };
      const workers = Math.min(WORKERS_PER_FILE, Math.max(1, queue.length));
      try {
        await Promise.all(Array.from({ length: workers }, worker));
      } catch (error) {
        // The first failure ends the run; the other workers' requests are cut off with it.
        ended = true;
        controller.abort();
        throw error;
      }
      checkpoint();

      const done = await this.api.complete(uploadId, { md5: task.md5, conflict_strategy: task.strategy });
      ended = true;
      this.update(id, { status: 'done', loaded: size, nodeId: done?.id, resumable: false, speedBps: undefined, error: undefined });
      this.digests.delete(id);
      await this.deleteRecord(id);
      if (done?.id) this.onNodeCreated?.(task.parentId);
      return 'done';
    } catch (error) {
      ended = true;
      return this.settleFailure(id, error, held);
    } finally {
      if (this.controllers.get(id) === controller) this.controllers.delete(id);
    }
  }

  /** `held`: the bytes the service holds, when the run got that far; partial parts never count. */
  private async settleFailure(id: string, error: unknown, held: number | undefined): Promise<RunResult> {
    const task = this.task(id);
    if (!task) return 'failed';
    const progress = held === undefined ? {} : { loaded: held };
    if (error instanceof PauseSignal || (isAbort(error) && this.pauseAsked.has(id))) {
      this.speeds.delete(id);
      this.update(id, { status: 'paused', speedBps: undefined, error: undefined, ...progress });
      await this.saveRecord(id);
      return 'paused';
    }
    if (isUploadSessionGone(error)) {
      this.update(id, { status: 'expired', resumable: false, speedBps: undefined, error: UPLOAD_MESSAGES.EXPIRED });
      this.digests.delete(id);
      await this.deleteRecord(id);
      return 'failed';
    }
    if (isRetryableUploadError(error) && task.uploadId) {
      this.speeds.delete(id);
      this.update(id, { status: 'paused', speedBps: undefined, error: UPLOAD_MESSAGES.RESUMABLE, ...progress });
      await this.saveRecord(id);
      return 'paused';
    }
    this.update(id, { status: 'failed', speedBps: undefined, error: uploadErrorText(error) });
    return 'failed';
  }
}
