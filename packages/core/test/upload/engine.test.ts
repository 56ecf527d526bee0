// The upload engine against the real fake cloud service, with resume records in fake-indexeddb.

import { createHash } from 'node:crypto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { planParts } from '../../src/api/upload';
import { shellBackedFile } from '../../src/shell';
import { concurrencySlots, UploadEngine, type PartRoute } from '../../src/upload/engine';
import { listUploadRecords } from '../../src/upload/records';
import { uploadProgress, uploadShownBytes } from '../../src/upload/task';
import type { UploadTask } from '../../src/upload/types';
import { READ_STALLED } from '../../src/upload/hashing';
import { bytesOf, fetchSender, fileOf, untilAborted, signedInCloud, type SenderProbe } from './cloud';

const t = signedInCloud();
const PART = 64 * 1024;
const BLOCK = 16 * 1024;
const USER = 'demo';
const md5 = (bytes: Uint8Array) => createHash('md5').update(bytes).digest('hex');

beforeEach(() => {
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
});

async function engineFor(probe: SenderProbe, options: { route?: PartRoute; onNodeCreated?: (id: string) => void; readStallMs?: number } = {}) {
  const engine = new UploadEngine({ api: t.upload, sendPart: probe.send, partSize: PART, hashBlock: BLOCK, ...options });
  await engine.restore(USER);
  return engine;
}

const only = (engine: UploadEngine, name: string): UploadTask => {
  const task = engine.getTasks().find((x) => x.name === name);
  if (!task) throw new Error(`no task ${name}`);
  return task;
};

const received = async (name: string) =>
  (await t.control<{ list: { name: string; received: number[] }[] }>('GET', '/uploads')).list.find((s) => s.name === name)?.received ?? [];

describe('uploading', () => {
  it('sends the parts with at most three workers and stores the same bytes', async () => {
    const probe = fetchSender();
    let started = 0;
    let release!: () => void;
    const threeStarted = new Promise<void>((resolve) => (release = resolve));
    // The first parts wait until three are on their way, so a fourth worker would show up here.
    probe.onStart = () => {
      if (++started === 3) release();
    };
    probe.gate = (index) => (index < 3 ? threeStarted : undefined);
    const created = vi.fn();
    const engine = await engineFor(probe, { onNodeCreated: created });
    const bytes = bytesOf(PART * 6 + 1000);

    const result = await engine.start('0', [fileOf(bytes, '报告.bin')]);

    const task = only(engine, '报告.bin');
    expect(task).toMatchObject({ status: 'done', loaded: bytes.length, resumable: false, md5: md5(bytes), chunkSize: PART });
    expect(result).toEqual({ created: [task.nodeId], failed: [] });
    expect(probe.maxInFlight).toBe(3);
    expect([...probe.sent].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    // Addresses asked ahead of the parts: still one call per part, none asked twice.
    const asked = (await t.log('/upload/')).filter((e) => e.path.endsWith('/url')).map((e) => e.body?.part_indexes as number[]);
    expect(asked.flat().sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(asked.every((indexes) => indexes.length === 1)).toBe(true);
    expect((await t.content(task.nodeId as string)).equals(bytes)).toBe(true);
    expect(created).toHaveBeenCalledWith('0');
    expect(await listUploadRecords(USER)).toEqual([]);
  });

  it('moves the progress of a file while it is hashed, before any part is sent', async () => {
    const probe = fetchSender();
    const engine = await engineFor(probe);
    const bytes = bytesOf(BLOCK * 10 + 5);
    const seen: [number, number, number][] = [];
    engine.subscribe(() => {
      const task = engine.getTasks().find((x) => x.name === '大文件.bin');
      if (task?.status === 'hashing') seen.push([uploadShownBytes(task), uploadProgress(task), probe.sent.length]);
    });
    await engine.start('0', [fileOf(bytes, '大文件.bin')]);
    const shown = seen.map(([b]) => b);
    expect(shown.at(-1)).toBe(bytes.length);
    expect(shown).toEqual([...shown].sort((a, b) => a - b));
    expect(new Set(seen.map(([, p]) => p)).size).toBeGreaterThan(5);
    expect(seen.every(([, , sent]) => sent === 0)).toBe(true);
    expect(only(engine, '大文件.bin')).toMatchObject({ status: 'done', loaded: bytes.length });
  });

  it.each([
    ['an empty file', 0, 1],
    ['exactly one part', PART, 1],
    ['one byte over a part', PART + 1, 2],
  ])('plans %s as the service expects', async (_, size, parts) => {
    const engine = await engineFor(fetchSender());
    const bytes = bytesOf(size, 7);
    await engine.start('0', [fileOf(bytes, `f${size}.bin`)]);
    const task = only(engine, `f${size}.bin`);
    expect(task.status).toBe('done');
    expect((await t.content(task.nodeId as string)).equals(bytes)).toBe(true);
    const [init] = await t.log('/upload/init');
    expect((init.body?.parts as unknown[]).length).toBe(parts);
  });

  it('answers content the service already holds as an instant upload without sending a part', async () => {
    const bytes = bytesOf(PART * 2 + 5, 3);
    await (await engineFor(fetchSender())).start('0', [fileOf(bytes, 'first.bin')]);
    await t.control('DELETE', '/log');
    const probe = fetchSender();
    const created = vi.fn();
    const engine = await engineFor(probe, { onNodeCreated: created });

    const result = await engine.start('0', [fileOf(bytes, 'again.bin')]);

    const task = only(engine, 'again.bin');
    expect(task).toMatchObject({ status: 'instant', loaded: bytes.length, resumable: false });
    expect(result.created).toEqual([task.nodeId]);
    expect(probe.sent).toEqual([]);
    expect((await t.log('/upload')).map((e) => e.path)).toEqual(['/harbex/api/v1/upload/init']);
    expect(created).toHaveBeenCalledWith('0');
    expect(await listUploadRecords(USER)).toEqual([]);
  });

  it('starts from the parts that init lists as stored and sends only the missing ones', async () => {
    const bytes = bytesOf(PART * 4, 5);
    const plan = planParts(bytes.length, PART).map((p) => ({ ...p, md5: md5(bytes.subarray(p.index * PART, p.index * PART + p.size)) }));
    const init = await t.upload.init({ parent_id: '0', name: 'half.bin', size: bytes.length, md5: md5(bytes), chunk_size: PART, parts: plan });
    const { parts: addresses } = await t.upload.partUrls(init.upload_id as string, [0, 2]);
    for (const address of addresses) {
      const slice = bytes.subarray(address.index * PART, (address.index + 1) * PART);
      const res = await fetch(address.url, { method: 'PUT', headers: address.headers, body: slice });
      expect(res.status).toBe(200);
    }
    const probe = fetchSender();
    const engine = await engineFor(probe);
    const firstUploading: number[] = [];
    engine.subscribe(() => {
      const task = engine.getTasks()[0];
      if (task?.status === 'uploading' && firstUploading.length === 0) firstUploading.push(task.loaded);
    });

    await engine.start('0', [fileOf(bytes, 'half.bin')]);

    expect(firstUploading).toEqual([PART * 2]);
    expect([...probe.sent].sort()).toEqual([1, 3]);
    const task = only(engine, 'half.bin');
    expect(task.status).toBe('done');
    expect((await t.content(task.nodeId as string)).equals(bytes)).toBe(true);
  });

  it('sends parts as JSON through the API on the route for hosts that cannot send them directly', async () => {
    const probe = fetchSender();
    const engine = await engineFor(probe, { route: 'api' });
    const bytes = bytesOf(1024 * 1024 + 4321, 9);
    await engine.start('0', [fileOf(bytes, 'im.bin')]);
    const task = only(engine, 'im.bin');
    expect(task).toMatchObject({ status: 'done', chunkSize: 1024 * 1024 });
    expect(probe.sent).toEqual([]);
    expect((await t.log('/upload/')).filter((e) => e.path.endsWith('/part'))).toHaveLength(2);
    expect((await t.content(task.nodeId as string)).equals(bytes)).toBe(true);
  });
});

describe('failures, pausing and resuming', () => {
  // Part 0 is accepted first; parts 1 and 3 are still on their way (half of each reported) when
  // part 2 meets a dropped connection.
  async function dropMidUpload(name: string, bytes: Uint8Array<ArrayBuffer>) {
    await t.control('POST', '/fail', { route: '/harbex/api/v1/upload/*/data/2', method: 'PUT', reset: true });
    const probe = fetchSender();
    probe.gate = (index, signal) => (index === 0 ? undefined : index === 2 ? probe.whenAccepted(0) : untilAborted(signal));
    const engine = await engineFor(probe);
    const result = await engine.start('0', [fileOf(bytes, name)]);
    probe.gate = undefined;
    return { engine, result, task: only(engine, name) };
  }

  it('pauses on a dropped connection with a record that counts only the finished parts', async () => {
    const bytes = bytesOf(PART * 5, 11);
    const { engine, result, task } = await dropMidUpload('drop.bin', bytes);

    expect(task).toMatchObject({ status: 'paused', error: '发送失败，可继续', resumable: true, loaded: PART });
    expect(result.failed).toEqual([{ name: 'drop.bin', error: '发送失败，可继续' }]);
    expect(await received('drop.bin')).toEqual([0]);
    const [record] = await listUploadRecords(USER);
    expect(record).toMatchObject({ localId: task.localId, uploadId: task.uploadId, md5: md5(bytes), loaded: PART, chunkSize: PART });

    expect(engine.holdsFile(task.localId)).toBe(true);
    expect(await engine.resume(task.localId)).toEqual({ ok: true });
    const done = only(engine, 'drop.bin');
    expect(done.status).toBe('done');
    expect((await t.content(done.nodeId as string)).equals(bytes)).toBe(true);
    expect(await listUploadRecords(USER)).toEqual([]);
  });

  it('restores a task after a reload as paused and resumes it only with the original file', async () => {
    const bytes = bytesOf(PART * 4 + 17, 13);
    const { task } = await dropMidUpload('keep.bin', bytes);

    const probe = fetchSender();
    const engine = await engineFor(probe);
    expect(engine.getTasks()).toEqual([
      expect.objectContaining({ localId: task.localId, status: 'paused', resumable: true, loaded: PART, uploadId: task.uploadId }),
    ]);
    expect(engine.holdsFile(task.localId)).toBe(false);
    expect(await engine.resume(task.localId)).toEqual({ ok: false, message: '请重新选择原来的文件' });
    expect(await engine.resume(task.localId, fileOf(bytes, 'other.bin'))).toEqual({ ok: false, message: '文件名或大小不一致，请选择原来的文件' });
    expect(only(engine, 'keep.bin').error).toBe('文件名或大小不一致，请选择原来的文件');

    const impostor = bytesOf(bytes.length, 99);
    expect(await engine.resume(task.localId, fileOf(impostor, 'keep.bin'))).toEqual({ ok: false, message: '不是原来的文件，请重新上传' });
    expect(only(engine, 'keep.bin')).toMatchObject({ status: 'paused', error: '不是原来的文件，请重新上传' });
    expect(probe.sent).toEqual([]);

    expect(await engine.resume(task.localId, fileOf(bytes, 'keep.bin'))).toEqual({ ok: true });
    const done = only(engine, 'keep.bin');
    expect(done.status).toBe('done');
    expect(probe.sent).not.toContain(0);
    expect((await t.content(done.nodeId as string)).equals(bytes)).toBe(true);
  });

  it('turns a session the service dropped after 24 hours into an expired task without a record', async () => {
    // The service's 24 hours, shortened: moving its clock a day on would end the login too.
    await t.control('POST', '/config', { upload_session_ttl_seconds: 60 });
    const { engine, task } = await dropMidUpload('late.bin', bytesOf(PART * 3, 17));
    await t.control('POST', '/clock', { advance_ms: 61 * 1000 });

    expect(await engine.resume(task.localId)).toEqual({ ok: false, message: '上传已超过 24 小时，请重新上传' });
    expect(only(engine, 'late.bin')).toMatchObject({ status: 'expired', resumable: false, error: '上传已超过 24 小时，请重新上传' });
    expect(await listUploadRecords(USER)).toEqual([]);
  });

  it('retries a failed task from the parts the service holds, and an expired one from a new session', async () => {
    const bytes = bytesOf(PART * 3, 23);
    await t.control('POST', '/fail', { route: '/harbex/api/v1/upload/*/complete', method: 'POST', status: 400, message: '校验未通过' });
    const probe = fetchSender();
    const engine = await engineFor(probe);
    await engine.start('0', [fileOf(bytes, 'retry.bin')]);
    const failed = only(engine, 'retry.bin');
    expect(failed).toMatchObject({ status: 'failed', error: '校验未通过' });
    const sentBefore = probe.sent.length;
    expect(await engine.resume(failed.localId)).toEqual({ ok: true });
    expect(probe.sent.length).toBe(sentBefore);
    const done = only(engine, 'retry.bin');
    expect(done.status).toBe('done');
    expect((await t.content(done.nodeId as string)).equals(bytes)).toBe(true);

    await t.control('POST', '/config', { upload_session_ttl_seconds: 60 });
    const late = await dropMidUpload('late-again.bin', bytesOf(PART * 3, 29));
    await t.control('POST', '/clock', { advance_ms: 61 * 1000 });
    await late.engine.resume(late.task.localId);
    expect(only(late.engine, 'late-again.bin').status).toBe('expired');
    expect(await late.engine.resume(late.task.localId)).toEqual({ ok: true });
    const again = only(late.engine, 'late-again.bin');
    expect(again).toMatchObject({ status: 'done', loaded: PART * 3 });
    expect((await t.content(again.nodeId as string)).equals(bytesOf(PART * 3, 29))).toBe(true);
  });

  // A picked file read through the gateway; `refuse` picks the reads that never reach it.
  function pickedFile(bytes: Uint8Array<ArrayBuffer>, name: string, refuse: (range: string) => boolean) {
    const real = globalThis.fetch;
    vi.stubGlobal('fetch', async (input: string | URL | Request, init?: RequestInit) => {
      if (!String(input).startsWith('/harbex/shell/file?token=picked')) return real(input, init);
      const range = new Headers(init?.headers).get('range') ?? '';
      if (refuse(range)) throw new TypeError('Failed to fetch');
      const [from, last] = (/^bytes=(\d+)-(\d+)$/.exec(range) ?? []).slice(1).map(Number);
      return new Response(bytes.slice(from, last + 1), { status: 206 });
    });
    return shellBackedFile({ token: 'picked', name, size: bytes.length, modified: 0 });
  }

  it('pauses on a picked-file read that never reached the gateway, and resumes to done', async () => {
    const bytes = bytesOf(PART * 4, 19);
    const part2 = `bytes=${2 * PART}-${3 * PART - 1}`;
    let refused = 0;
    const file = pickedFile(bytes, 'picked.bin', (range) => range === part2 && refused++ === 0);
    try {
      const probe = fetchSender();
      const engine = await engineFor(probe);
      const result = await engine.start('0', [file]);
      const task = only(engine, 'picked.bin');
      expect(task).toMatchObject({ status: 'paused', error: '发送失败，可继续', resumable: true });
      expect(result.failed).toEqual([{ name: 'picked.bin', error: '发送失败，可继续' }]);
      expect((await listUploadRecords(USER))[0]).toMatchObject({ localId: task.localId, uploadId: task.uploadId });

      const held = await received('picked.bin');
      const sentBefore = probe.sent.length;
      expect(await engine.resume(task.localId)).toEqual({ ok: true });
      const done = only(engine, 'picked.bin');
      expect(done.status).toBe('done');
      expect(probe.sent.slice(sentBefore).sort()).toEqual([0, 1, 2, 3].filter((i) => !held.includes(i)));
      expect((await t.content(done.nodeId as string)).equals(bytes)).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('fails a task whose picked file cannot be read while hashing, before it has a session', async () => {
    const file = pickedFile(bytesOf(PART, 20), 'early.bin', () => true);
    try {
      const engine = await engineFor(fetchSender());
      await engine.start('0', [file]);
      expect(only(engine, 'early.bin')).toMatchObject({ status: 'failed', error: '发送失败' });
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('pauses a queued task at once and an uploading one by cutting its parts; the queue waits', async () => {
    const probe = fetchSender();
    const engine = await engineFor(probe);
    const a = bytesOf(PART * 4, 21);
    const b = bytesOf(PART, 22);
    const c = bytesOf(PART, 23);
    probe.onStart = (index) => {
      if (index === 1) engine.pause(only(engine, 'a.bin').localId);
    };
    const batch = engine.start('0', [fileOf(a, 'a.bin'), fileOf(b, 'b.bin'), fileOf(c, 'c.bin')]);
    engine.pause(only(engine, 'c.bin').localId);
    expect(only(engine, 'c.bin').status).toBe('paused');

    const result = await batch;

    expect(only(engine, 'a.bin')).toMatchObject({ status: 'paused', error: undefined, speedBps: undefined });
    expect(only(engine, 'b.bin').status).toBe('queued');
    expect(result).toEqual({ created: [], failed: [] });
    // A part may reach the service after its request was cut; the task counts what it saw finish.
    const { loaded } = only(engine, 'a.bin');
    expect(loaded % PART).toBe(0);
    expect(loaded).toBeLessThanOrEqual((await received('a.bin')).length * PART);
    expect((await listUploadRecords(USER))[0]).toMatchObject({ name: 'a.bin', loaded });

    probe.onStart = undefined;
    expect(await engine.resume(only(engine, 'a.bin').localId)).toEqual({ ok: true });
    expect(only(engine, 'a.bin').status).toBe('done');
    expect(only(engine, 'b.bin').status).toBe('done');
    expect(only(engine, 'c.bin').status).toBe('paused');
    expect((await t.content(only(engine, 'a.bin').nodeId as string)).equals(a)).toBe(true);
  });

  // A file on disk whose reads, by either road, bring nothing while `stuck.now` holds.
  function stuckFile(bytes: Uint8Array<ArrayBuffer>, name: string, stuck: { now: boolean }): File {
    const real = fileOf(bytes, name);
    const file = fileOf(bytes, name);
    const never = () => new Promise<never>(() => undefined);
    Object.defineProperty(file, 'slice', {
      value: (from?: number, to?: number) => {
        const part = real.slice(from, to);
        if (stuck.now) {
          Object.defineProperty(part, 'stream', { value: () => new ReadableStream({ type: 'bytes', pull: never }) });
          Object.defineProperty(part, 'arrayBuffer', { value: never });
        }
        return part;
      },
    });
    return file;
  }

  it('fails a file whose reads bring nothing with the reason and goes on with the queue; 重试 then sends it', async () => {
    const stuck = { now: true };
    const bytes = bytesOf(PART + 5, 24);
    const engine = await engineFor(fetchSender(), { readStallMs: 50 });
    const result = await engine.start('0', [stuckFile(bytes, 'stuck.bin', stuck), fileOf(bytesOf(100, 25), 'next.bin')]);
    expect(only(engine, 'stuck.bin')).toMatchObject({ status: 'failed', error: READ_STALLED });
    expect(only(engine, 'next.bin').status).toBe('done');
    expect(result.failed).toEqual([{ name: 'stuck.bin', error: READ_STALLED }]);
    stuck.now = false;
    expect(await engine.resume(only(engine, 'stuck.bin').localId)).toEqual({ ok: true });
    expect((await t.content(only(engine, 'stuck.bin').nodeId as string)).equals(bytes)).toBe(true);
  });

  it('pauses and cancels a file while a read of its hashing is stuck, and the queue goes on', async () => {
    const stuck = { now: true };
    const engine = await engineFor(fetchSender(), { readStallMs: 600_000 });
    const hashing = async (name: string) => vi.waitFor(() => expect(only(engine, name).status).toBe('hashing'));
    const batch = engine.start('0', [stuckFile(bytesOf(100, 26), 'held.bin', stuck), fileOf(bytesOf(100, 27), 'after.bin')]);
    await hashing('held.bin');
    engine.pause(only(engine, 'held.bin').localId);
    await batch;
    expect(only(engine, 'held.bin')).toMatchObject({ status: 'paused', error: undefined });
    expect(only(engine, 'after.bin').status).toBe('queued');

    const resumed = engine.resume(only(engine, 'held.bin').localId);
    await hashing('held.bin');
    engine.cancel(only(engine, 'held.bin').localId);
    await resumed;
    expect(engine.getTasks().map((x) => [x.name, x.status])).toEqual([['after.bin', 'done']]);
    expect(await listUploadRecords(USER)).toEqual([]);
  });

  it('runs two files at once when given two slots', async () => {
    const probe = fetchSender();
    const engine = await engineFor(probe);
    engine.setConcurrency(2);
    let release!: () => void;
    const both = new Promise<void>((resolve) => (release = resolve));
    const starting = new Set<string>();
    engine.subscribe(() => {
      for (const x of engine.getTasks()) if (x.status === 'uploading') starting.add(x.name);
      if (starting.size === 2) release();
    });
    probe.gate = () => both;
    await engine.start('0', [fileOf(bytesOf(PART, 31), 'x.bin'), fileOf(bytesOf(PART, 32), 'y.bin')]);
    expect(engine.getTasks().map((x) => x.status)).toEqual(['done', 'done']);
  });

  it.each([
    [0, 1],
    [9, 8],
    [Number.NaN, 1],
    [2.7, 2],
    [Number.POSITIVE_INFINITY, 1],
  ])('keeps %s slots as %s', (slots, expected) => {
    expect(concurrencySlots(slots)).toBe(expected);
  });

  it('clears finished tasks and keeps the rest', async () => {
    const engine = await engineFor(fetchSender());
    await engine.start('0', [fileOf(bytesOf(10, 41), 'small.txt')]);
    const { task } = await dropMidUpload('stays.bin', bytesOf(PART * 3, 42));
    await engine.restore(USER);
    engine.clearFinished();
    expect(engine.getTasks().map((x) => x.localId)).toEqual([task.localId]);
  });
});
