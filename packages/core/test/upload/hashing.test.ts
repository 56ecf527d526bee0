// Block-wise hashing of whole files and parts, and Base64 of parts, against node's own.

import { createHash, randomBytes } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { hashContent, hashSlice, READ_AHEAD, READ_STALLED, readBounded, toBase64 } from '../../src/upload/hashing';

const md5 = (bytes: Uint8Array) => createHash('md5').update(bytes).digest('hex');

function reference(bytes: Uint8Array, partSize: number) {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += partSize) parts.push(md5(bytes.subarray(at, at + partSize)));
  return { md5: md5(bytes), parts: parts.length ? parts : [md5(new Uint8Array(0))] };
}

describe('hashContent', () => {
  const data = randomBytes(300_001);
  it.each([
    ['blocks that divide the parts', 100_000, 25_000],
    ['blocks that straddle part ends', 64_000, 48_333],
    ['parts smaller than a block', 1000, 65_536],
    ['a single block and part', 1 << 20, 1 << 20],
  ])('matches node:crypto with %s', async (_, partSize, block) => {
    expect(await hashContent(new Blob([data]), partSize, block, () => undefined)).toEqual(reference(data, partSize));
  });

  it('gives one digest of nothing for an empty file', async () => {
    expect(await hashContent(new Blob([]), 8, 4, () => undefined)).toEqual({ md5: md5(new Uint8Array(0)), parts: [md5(new Uint8Array(0))] });
  });

  it('stops at the checkpoint before the next block', async () => {
    let reads = 0;
    const blob = new Blob([data]);
    const counting = { size: blob.size, slice: (a: number, b: number) => (reads++, blob.slice(a, b)) } as unknown as Blob;
    let calls = 0;
    const stop = () => {
      if (++calls === 3) throw new Error('stop');
    };
    await expect(hashContent(counting, 100_000, 50_000, stop)).rejects.toThrow('stop');
    expect(reads).toBe(2);
  });

  // Reads of a file read through `arrayBuffer` (as a shell-backed one is), answered one at a time
  // in order, oldest first; `fails` picks the reads that fail.
  async function answeredInTurn(fails: (from: number) => boolean, block: number) {
    const blob = new Blob([data]);
    const waiting: { from: number; answer: () => void }[] = [];
    let most = 0;
    const file = {
      size: blob.size,
      slice: (from: number, to: number) => ({
        size: to - from,
        arrayBuffer: () =>
          new Promise<ArrayBuffer>((resolve, reject) => {
            waiting.push({ from, answer: () => (fails(from) ? reject(new Error('读取本地文件失败')) : resolve(blob.slice(from, to).arrayBuffer())) });
            most = Math.max(most, waiting.length);
          }),
      }),
    } as unknown as Blob;
    const run = hashContent(file, 100_000, block, () => undefined);
    run.catch(() => undefined);
    while (waiting.length > 0) {
      (waiting.shift() as { answer: () => void }).answer();
      await new Promise((resolve) => setImmediate(resolve));
    }
    return { run, most };
  }

  it('keeps the next blocks on their way while one is hashed, no more than READ_AHEAD of them', async () => {
    const { run, most } = await answeredInTurn(() => false, 25_000);
    expect(await run).toEqual(reference(data, 100_000));
    expect(most).toBe(READ_AHEAD + 1);
  });

  it('fails with the first failed read, whatever the reads on their way then do', async () => {
    const { run } = await answeredInTurn((from) => from >= 50_000, 25_000);
    await expect(run).rejects.toThrow('读取本地文件失败');
  });

  it('hashes a slice in blocks', async () => {
    expect(await hashSlice(new Blob([data]), 1234, 200_000, 7000, () => undefined)).toBe(md5(data.subarray(1234, 200_000)));
  });
});

describe('a read that brings nothing', () => {
  const data = randomBytes(50_000);
  const never = <T>() => new Promise<T>(() => undefined);
  const stuckStream = () => new ReadableStream({ type: 'bytes', pull: () => never<void>() });

  // A platform file whose slices are platform blobs with the roads `stuck` names never answering,
  // as Chromium's byte stream over a file on disk sometimes does.
  function fileStuckOn(stuck: { stream?: boolean; whole?: boolean }): Blob {
    const real = new Blob([data]);
    const file = new Blob([data]);
    Object.defineProperty(file, 'slice', {
      value: (from: number, to: number) => {
        const part = real.slice(from, to);
        if (stuck.stream) Object.defineProperty(part, 'stream', { value: stuckStream });
        if (stuck.whole) Object.defineProperty(part, 'arrayBuffer', { value: never });
        return part;
      },
    });
    return file;
  }

  it('is tried once more by the other road and hashes the same bytes', async () => {
    expect(await hashContent(fileStuckOn({ stream: true }), 20_000, 16_384, () => undefined, undefined, { stallMs: 50 })).toEqual(reference(data, 20_000));
    expect(await hashContent(fileStuckOn({ whole: true }), 20_000, 16_384, () => undefined, undefined, { stallMs: 50 })).toEqual(reference(data, 20_000));
  });

  it('stuck on both roads fails with its reason instead of waiting for ever', async () => {
    await expect(hashContent(fileStuckOn({ stream: true, whole: true }), 20_000, 16_384, () => undefined, undefined, { stallMs: 50 })).rejects.toThrow(
      READ_STALLED,
    );
    // A shell-backed file has one road, tried twice.
    let tries = 0;
    const shellBacked = { size: 10, arrayBuffer: () => (tries++, never<ArrayBuffer>()) } as unknown as Blob;
    await expect(readBounded(shellBacked, { stallMs: 50 })).rejects.toThrow(READ_STALLED);
    expect(tries).toBe(2);
  });

  it('ends at once when the run is stopped, long before the time limit', async () => {
    const stop = new AbortController();
    const run = hashContent(fileStuckOn({ stream: true, whole: true }), 20_000, 16_384, () => undefined, undefined, { stallMs: 60_000, signal: stop.signal });
    const started = Date.now();
    setTimeout(() => stop.abort(), 20);
    await expect(run).rejects.toMatchObject({ name: 'AbortError' });
    expect(Date.now() - started).toBeLessThan(10_000);
  });
});

describe('toBase64', () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 100_000])('encodes %i bytes as RFC 4648 Base64', (n) => {
    const bytes = randomBytes(n);
    expect(toBase64(new Uint8Array(bytes))).toBe(bytes.toString('base64'));
  });
});
