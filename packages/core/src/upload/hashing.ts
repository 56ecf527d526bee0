// Reading a file for the service: the MD5 of the whole file and of every part, read in blocks so
// that no file is ever held in the page whole, and parts as Base64 text for the JSON route.

import { MD5 } from '../md5';
import { LOCAL_READ_FAILED } from '../shell';

export interface ContentHashes {
  md5: string;
  /** One digest per part of `partSize` bytes; a single digest of nothing for an empty file. */
  parts: string[];
}

/**
 * Blocks being read while the one before them is hashed. Hashing holds the script thread, so a
 * read started only after it would leave the file idle for as long; with two ahead the reads keep
 * pace, and at most three blocks are held at a time.
 */
export const READ_AHEAD = 2;

/**
 * Only the platform's own blobs hand their bytes to a stream or a request by themselves. A
 * subclass, such as a file picked in the desktop shell, carries none and is read through
 * `arrayBuffer`.
 */
export function isPlatformBlob(blob: Blob): boolean {
  const kind = Object.getPrototypeOf(blob);
  return kind === Blob.prototype || (typeof File !== 'undefined' && kind === File.prototype);
}

/** Whether the platform's blob streams take a reader of our own buffers; learnt on first use. */
let byteStreams: boolean | undefined;

/**
 * The readers with a read on its way. Chromium holds a blob's stream for the page no longer than
 * the page does, and while a read waits nothing else holds its reader: a garbage collection then
 * takes the stream, and the read never ends (about half of 1,000 reads in flight, one forced
 * collection). Held here, the stream lives until its read is over.
 */
const readersInFlight = new Set<ReadableStreamBYOBReader>();

function byteReader(slice: Blob): ReadableStreamBYOBReader | null {
  if (byteStreams === false || !isPlatformBlob(slice) || typeof slice.stream !== 'function') return null;
  const stream = slice.stream();
  try {
    const reader = stream.getReader({ mode: 'byob' });
    byteStreams = true;
    return reader;
  } catch {
    byteStreams = false;
    void stream.cancel().catch(() => undefined);
    return null;
  }
}

/**
 * A read of a local file that brings no bytes for this long is taken as stuck: a file on disk
 * answers in milliseconds, and a block through the desktop shell's gateway in well under this on
 * a busy machine.
 */
export const READ_STALL_MS = 20_000;
export const READ_STALLED = '读取本地文件没有响应';

/** How a read is bounded: the time a read may bring nothing, and the run's stop. */
export interface ReadLimits {
  stallMs?: number;
  signal?: AbortSignal;
}

class ReadStalled extends Error {
  constructor() {
    super(READ_STALLED);
  }
}

function stopped(signal: AbortSignal | undefined): Error {
  const reason: unknown = signal?.reason;
  if (reason instanceof Error) return reason;
  return new DOMException('已取消', 'AbortError');
}

/**
 * Waits for `work` until it settles, the stop fires, or it has brought nothing for the stall
 * time; a read left behind ends unheard.
 */
function bounded<T>(work: Promise<T>, limits: ReadLimits): Promise<T> {
  const { signal } = limits;
  if (signal?.aborted) {
    work.catch(() => undefined);
    return Promise.reject(stopped(signal));
  }
  return new Promise<T>((resolve, reject) => {
    const onStop = () => finish(() => reject(stopped(signal)));
    const timer = setTimeout(() => finish(() => reject(new ReadStalled())), limits.stallMs ?? READ_STALL_MS);
    let settled = false;
    const finish = (end: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onStop);
      end();
    };
    signal?.addEventListener('abort', onStop);
    work.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}

type Road = 'stream' | 'whole';

/**
 * The bytes of a slice read whole, bounded like every read: a stuck read is tried once more by
 * the other road the platform offers (its byte stream or its whole-buffer read), and one stuck
 * on both fails with `READ_STALLED` instead of holding the queue. `first` is the road tried
 * first where the platform offers both.
 */
export function readBounded(slice: Blob, limits: ReadLimits = {}, first: Road = 'stream'): Promise<Uint8Array> {
  return new BlockReader(Math.max(1, slice.size), limits, first).read(slice);
}

/**
 * Reads blocks, reusing their buffers where the platform lets a stream fill them: a new buffer
 * for every block costs more than reading into it where memory is slow to hand out.
 */
class BlockReader {
  private readonly spares: ArrayBuffer[] = [];

  constructor(
    private readonly block: number,
    private readonly limits: ReadLimits = {},
    private readonly preferred: Road = 'stream',
  ) {}

  async read(slice: Blob): Promise<Uint8Array> {
    const streams = slice.size > 0 && isPlatformBlob(slice) && byteStreams !== false && typeof slice.stream === 'function';
    const first: Road = streams ? this.preferred : 'whole';
    try {
      return await this.readBy(first, slice);
    } catch (error) {
      if (!(error instanceof ReadStalled)) throw error;
      // Whatever held up the byte stream, the whole read takes another way through the browser.
      // A shell-backed file has only the one road.
      const other: Road = first === 'stream' || !streams ? 'whole' : 'stream';
      return this.readBy(other, slice);
    }
  }

  private async readBy(road: Road, slice: Blob): Promise<Uint8Array> {
    const reader = road === 'stream' ? byteReader(slice) : null;
    if (!reader) return new Uint8Array(await bounded(slice.arrayBuffer(), this.limits));
    let buffer = this.spares.pop() ?? new ArrayBuffer(this.block);
    let filled = 0;
    readersInFlight.add(reader);
    try {
      while (filled < slice.size) {
        const { done, value } = await bounded(reader.read(new Uint8Array(buffer, filled, slice.size - filled)), this.limits);
        if (done || !value) break;
        buffer = value.buffer as ArrayBuffer;
        filled += value.byteLength;
      }
    } finally {
      readersInFlight.delete(reader);
      void reader.cancel().catch(() => undefined);
    }
    // A short read means the file changed since it was picked.
    if (filled !== slice.size) throw new Error(LOCAL_READ_FAILED);
    return new Uint8Array(buffer, 0, filled);
  }

  /** Takes back a block's buffer once its bytes have been used. */
  release(bytes: Uint8Array): void {
    const { buffer } = bytes;
    if (buffer instanceof ArrayBuffer && buffer.byteLength === this.block && this.spares.length <= READ_AHEAD) this.spares.push(buffer);
  }
}

/**
 * Hands the bytes [from, to) of `file` to `consume` block by block, in order, with up to READ_AHEAD
 * further blocks being read meanwhile. `consume` must not keep the bytes. `checkpoint` runs before
 * every read, and the stop of `limits` ends a read on its way; when either or a read throws, the
 * reads still on their way are left to end unheard.
 */
async function eachBlock(
  file: Blob,
  from: number,
  to: number,
  block: number,
  checkpoint: () => void,
  consume: (bytes: Uint8Array) => void,
  limits: ReadLimits,
): Promise<void> {
  const blocks = new BlockReader(block, limits);
  const pending: Promise<Uint8Array>[] = [];
  let next = from;
  try {
    while (next < to || pending.length > 0) {
      while (next < to && pending.length <= READ_AHEAD) {
        checkpoint();
        const end = Math.min(to, next + block);
        pending.push(blocks.read(file.slice(next, end)));
        next = end;
      }
      const bytes = await (pending.shift() as Promise<Uint8Array>);
      consume(bytes);
      blocks.release(bytes);
    }
  } catch (error) {
    for (const read of pending) read.catch(() => undefined);
    throw error;
  }
}

/**
 * One pass over the file in `block`-sized reads feeds the whole-file digest and the digest of
 * the part each byte belongs to, so the bytes cross the gateway once instead of twice.
 * `checkpoint` runs before every read and before the digest; it throws to stop.
 */
export async function hashContent(
  file: Blob,
  partSize: number,
  block: number,
  checkpoint: () => void,
  onRead: (bytesHashed: number) => void = () => undefined,
  limits: ReadLimits = {},
): Promise<ContentHashes> {
  const whole = new MD5();
  const parts: string[] = [];
  let part = new MD5();
  let partFill = 0;
  let hashed = 0;
  await eachBlock(file, 0, file.size, block, checkpoint, (bytes) => {
    hashed += bytes.length;
    for (let offset = 0; offset < bytes.length; ) {
      const take = Math.min(partSize - partFill, bytes.length - offset);
      MD5.appendBoth(whole, part, bytes.subarray(offset, offset + take));
      partFill += take;
      offset += take;
      if (partFill === partSize) {
        parts.push(part.digest());
        part = new MD5();
        partFill = 0;
      }
    }
    onRead(hashed);
  }, limits);
  checkpoint();
  if (partFill > 0 || parts.length === 0) parts.push(part.digest());
  return { md5: whole.digest(), parts };
}

/** The MD5 of one slice, read in blocks. */
export async function hashSlice(file: Blob, from: number, to: number, block: number, checkpoint: () => void, limits: ReadLimits = {}): Promise<string> {
  const md5 = new MD5();
  await eachBlock(file, from, to, block, checkpoint, (bytes) => md5.append(bytes), limits);
  return md5.digest();
}

/** The binary text is built 32 KiB at a time: one call with every byte as an argument overflows. */
const BASE64_PIECE = 32768;

/** Standard Base64 (RFC 4648). */
export function toBase64(data: ArrayBuffer | Uint8Array): string {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  let binary = '';
  for (let at = 0; at < bytes.length; at += BASE64_PIECE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + BASE64_PIECE) as unknown as number[]);
  }
  return btoa(binary);
}
