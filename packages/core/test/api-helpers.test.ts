import { afterEach, describe, expect, it, vi } from 'vitest';
import { listAllChildren, sortNodesForDisplay } from '../src/api/node';
import { pollPack } from '../src/api/download';
import { planParts, PROGRESS_INTERVAL_MS, putPart } from '../src/api/upload';
import type { ChildrenData, Node, PackTaskResult } from '../src/types';

describe('planParts', () => {
  it.each([
    [0, undefined, [[0, 0]]],
    [-5, undefined, [[0, 0]]],
    [8388608, undefined, [[0, 8388608]]],
    [8388609, undefined, [[0, 8388608], [1, 1]]],
    [10, 4, [[0, 4], [1, 4], [2, 2]]],
  ])('planParts(%i, %s)', (size, chunk, expected) => {
    expect(planParts(size, chunk).map((p) => [p.index, p.size])).toEqual(expected);
    expect(planParts(size, chunk).every((p) => p.md5 === '')).toBe(true);
  });
});

/** A stand-in for XMLHttpRequest that the test drives by hand. */
class FakeXhr {
  static last: FakeXhr;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  withCredentials = true;
  status = 0;
  responseText = '';
  sent: unknown;
  aborted = false;
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number }) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.sent = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  progress(loaded: number, computable = true) {
    this.upload.onprogress?.({ lengthComputable: computable, loaded });
  }
  answer(status: number) {
    this.status = status;
    this.onload?.();
  }
}

describe('putPart', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('sends to the signed address without credentials and reports growth at most every interval', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
    vi.useFakeTimers({ now: 1000 });
    const blob = new Blob([new Uint8Array(100)]);
    const deltas: number[] = [];
    const done = putPart(
      { index: 3, url: 'https://oss.test/p?sig=1', headers: { 'Content-MD5': 'abc', 'X-Empty': '' } },
      blob,
      undefined,
      (d) => deltas.push(d),
    );
    const xhr = FakeXhr.last;
    expect([xhr.method, xhr.url, xhr.withCredentials, xhr.sent]).toEqual(['PUT', 'https://oss.test/p?sig=1', false, blob]);
    expect(xhr.headers).toEqual({ 'Content-MD5': 'abc' });
    const at = (ms: number, loaded: number, computable = true) => {
      vi.setSystemTime(1000 + ms);
      xhr.progress(loaded, computable);
    };
    at(0, 30); // the first growth is told at once
    at(10, 50); // within the interval: kept for the next report
    at(PROGRESS_INTERVAL_MS, 60);
    at(PROGRESS_INTERVAL_MS + 1, 55); // no growth
    at(PROGRESS_INTERVAL_MS + 10, 90, false); // no length: nothing to tell
    at(PROGRESS_INTERVAL_MS + 20, 70); // within the interval again
    xhr.answer(200); // the rest, at once
    await done;
    expect(deltas).toEqual([30, 30, 40]);
  });

  it('sends bytes already read as they are and tells all of them on success', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
    const bytes = new ArrayBuffer(8);
    const deltas: number[] = [];
    const done = putPart({ index: 0, url: '/p' }, bytes, undefined, (d) => deltas.push(d));
    expect(FakeXhr.last.sent).toBe(bytes);
    FakeXhr.last.answer(204);
    await done;
    expect(deltas).toEqual([8]);
  });

  it.each([
    ['a refusal', (x: FakeXhr) => x.answer(403), '分片 3 上传失败（HTTP 403）'],
    ['a network failure', (x: FakeXhr) => x.onerror?.(), '发送失败'],
    [
      "the shell's gateway losing the service",
      (x: FakeXhr) => {
        x.responseText = '无法连接云盘服务';
        x.answer(502);
      },
      '发送失败',
    ],
    ['a 502 of the storage itself', (x: FakeXhr) => x.answer(502), '分片 3 上传失败（HTTP 502）'],
  ])('fails on %s with the fixed text', async (_name, act, message) => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
    const done = putPart({ index: 3, url: 'https://oss.test/p', method: 'POST' }, new Blob(['x']));
    expect(FakeXhr.last.method).toBe('POST');
    act(FakeXhr.last);
    await expect(done).rejects.toThrow(message);
  });

  it('is cancelled by its signal, before or during the send', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
    const early = new AbortController();
    early.abort();
    await expect(putPart({ index: 0, url: 'https://oss.test/p' }, new Blob(['x']), early.signal)).rejects.toThrow('已取消');
    const late = new AbortController();
    const done = putPart({ index: 0, url: 'https://oss.test/p' }, new Blob(['x']), late.signal);
    late.abort();
    await expect(done).rejects.toThrow('已取消');
    expect(FakeXhr.last.aborted).toBe(true);
  });
});

describe('pollPack', () => {
  afterEach(() => vi.useRealTimers());

  it('gives up after five minutes of polling every 1.5 s', async () => {
    vi.useFakeTimers();
    const packStatus = vi.fn(async (): Promise<PackTaskResult> => ({ task_id: 't', type: 'pack', status: 'in_progress' }));
    const ticks: unknown[] = [];
    const done = pollPack({ packStatus }, 't', { onTick: (t) => ticks.push(t) }).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(301000);
    expect(((await done) as Error).message).toBe('打包超时，请稍后在传输中心查看结果');
    expect(packStatus.mock.calls.length).toBe(201);
    expect(ticks).toHaveLength(201);
  });

  it('returns a failed pack instead of throwing it, and stops on abort', async () => {
    vi.useFakeTimers();
    let n = 0;
    const packStatus = async (): Promise<PackTaskResult> => ({ task_id: 't', type: 'pack', status: ++n < 3 ? 'pending' : 'failed' });
    const done = pollPack({ packStatus }, 't');
    await vi.advanceTimersByTimeAsync(3000);
    await expect(done).resolves.toMatchObject({ status: 'failed' });

    const abort = new AbortController();
    const cancelled = pollPack({ packStatus: async () => ({ task_id: 't', type: 'pack', status: 'pending' }) }, 't', { signal: abort.signal });
    await vi.advanceTimersByTimeAsync(100);
    abort.abort();
    await expect(cancelled).rejects.toThrow('打包轮询已取消');
  });
});

describe('listAllChildren', () => {
  const folder = (total: number) => ({
    children: vi.fn(async (_id: string, q?: { page?: number; page_size?: number }): Promise<ChildrenData> => {
      const start = ((q?.page ?? 1) - 1) * (q?.page_size ?? 0);
      const count = Math.max(0, Math.min(q?.page_size ?? 0, total - start));
      const list = Array.from({ length: count }, (_, i) => ({ id: String(start + i) }) as Node);
      return { list, total, has_more: start + count < total };
    }),
  });

  it.each([
    [2100, undefined, 10, 2000],
    [2100, 1900, 10, 2000],
    [350, undefined, 2, 350],
    [0, undefined, 1, 0],
  ])('a folder of %i nodes with max %s: %i pages, %i nodes', async (total, max, pages, nodes) => {
    const api = folder(total);
    const list = await listAllChildren(api, '5', { max });
    expect(list).toHaveLength(nodes);
    expect(api.children).toHaveBeenCalledTimes(pages);
    expect(api.children.mock.calls[0][1]).toMatchObject({ page: 1, page_size: 200 });
  });
});

describe('sortNodesForDisplay', () => {
  const n = (name: string, node_type: 1 | 2, extra: Partial<Node> = {}) => ({ name, node_type, size: 0, mtime: '2024-01-01T00:00:00Z', ...extra });
  const nodes = [
    n('file10.txt', 2, { size: 5, category: 'doc', mtime: '2024-03-01T00:00:00Z' }),
    n('b', 1, { size: 0 }),
    n('file2.txt', 2, { size: 50, category: 'doc', mtime: '2024-01-01T00:00:00Z' }),
    n('a', 1),
    n('pic.png', 2, { size: 10, category: 'img', mtime: '2024-02-01T00:00:00Z' }),
    n('z', 2, { size: 1 }),
  ];
  const names = (sort: 'name' | 'size' | 'mtime' | 'type', order: 'asc' | 'desc') => sortNodesForDisplay(nodes, sort, order).map((x) => x.name);

  it.each([
    ['name', 'asc', ['a', 'b', 'file2.txt', 'file10.txt', 'pic.png', 'z']],
    ['name', 'desc', ['b', 'a', 'z', 'pic.png', 'file10.txt', 'file2.txt']],
    ['size', 'asc', ['b', 'a', 'z', 'file10.txt', 'pic.png', 'file2.txt']],
    ['mtime', 'desc', ['b', 'a', 'file10.txt', 'pic.png', 'file2.txt', 'z']],
    ['type', 'asc', ['a', 'b', 'file2.txt', 'file10.txt', 'pic.png', 'z']],
  ] as const)('by %s %s', (sort, order, expected) => {
    expect(names(sort, order)).toEqual(expected);
  });

  it('returns a copy', () => {
    const copy = sortNodesForDisplay(nodes, 'name', 'asc');
    expect(copy).not.toBe(nodes);
    expect(nodes[0].name).toBe('file10.txt');
  });
});
