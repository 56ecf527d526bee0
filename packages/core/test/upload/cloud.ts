// The real fake cloud service on a free loopback port, signed in as the demo user, with the
// endpoint classes over one HttpClient and a fetch-based part sender that reports progress the
// way the browser's upload events do: part of the bytes while the request is on its way.

import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { HttpClient } from '../../src/http';
import { NodeApi } from '../../src/api/node';
import { partBodySize, UploadApi } from '../../src/api/upload';
import type { PartSender } from '../../src/upload/engine';

interface FakeCloud {
  origin: string;
  close(): Promise<void>;
}

// Built from the file path: the bundler rewrites \`new URL(path, import.meta.url)\` into a page
// address in page-like test environments.
const serverModule = pathToFileURL(resolve(dirname(fileURLToPath(import.meta.url)), '../../../../testing/fake-cloud/src/server.js')).href;

export interface CloudFixture {
  origin: string;
  token: string;
  http: HttpClient;
  upload: UploadApi;
  node: NodeApi;
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  /** Requests the service logged under an API path prefix. */
  log(prefix: string): Promise<{ method: string; path: string; status: number | string; body?: Record<string, unknown> }[]>;
  content(nodeId: string): Promise<Buffer>;
}

export function signedInCloud(): CloudFixture {
  let cloud: FakeCloud;
  const t = {} as CloudFixture;
  beforeAll(async () => {
    const { startFakeCloud } = (await import(/* @vite-ignore */ serverModule)) as { startFakeCloud(o: { port: number }): Promise<FakeCloud> };
    cloud = await startFakeCloud({ port: 0 });
    t.origin = cloud.origin;
    t.control = async (method, path, body) => {
      const res = await fetch(`${cloud.origin}/__fake${path}`, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = (await res.json()) as { code: number; data: unknown; message: string };
      if (json.code !== 0) throw new Error(`${method} ${path}: ${json.message}`);
      return json.data as never;
    };
    t.log = async (prefix) =>
      (await t.control<{ list: never[] }>('GET', `/log?path=${encodeURIComponent(`/harbex/api/v1${prefix}`)}`)).list;
    t.content = async (id) => Buffer.from(await (await fetch(`${cloud.origin}/__fake/content/${id}`)).arrayBuffer());
    t.http = new HttpClient({ baseUrl: `${cloud.origin}/harbex/api/v1`, getToken: () => t.token });
    t.upload = new UploadApi(t.http);
    t.node = new NodeApi(t.http);
  });
  afterAll(() => cloud?.close());
  beforeEach(async () => {
    await t.control('POST', '/reset');
    const login = await t.http.post<{ access_token: string }>('/auth/email/login', { email: 'demo@harbex.test', password: 'harbex2024' }, { noAuthRetry: true });
    t.token = login.access_token;
  });
  return t;
}

export interface SenderProbe {
  send: PartSender;
  /** Part indexes in the order their requests went out. */
  sent: number[];
  /** Parts the service accepted. */
  accepted: number[];
  maxInFlight: number;
  /** Runs when a part request starts, before any byte is reported. */
  onStart?: (index: number) => void;
  /** Awaited after the first half was reported and before the bytes go out. */
  gate?: (index: number, signal: AbortSignal | undefined) => Promise<void> | void;
  /** Resolves once the service has accepted that part. */
  whenAccepted(index: number): Promise<void>;
}

/** Never resolves; rejects like an aborted request when the signal fires. */
export function untilAborted(signal: AbortSignal | undefined): Promise<void> {
  return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(cancelled()), { once: true }));
}

function cancelled(): Error {
  const error = new Error('已取消');
  error.name = 'AbortError';
  return error;
}

/** Half of a part is reported before its request goes out, the rest when it succeeded. */
export function fetchSender(): SenderProbe {
  let inFlight = 0;
  const waiters = new Map<number, () => void>();
  const probe: SenderProbe = {
    sent: [],
    accepted: [],
    maxInFlight: 0,
    whenAccepted: (index) =>
      probe.accepted.includes(index) ? Promise.resolve() : new Promise<void>((resolve) => waiters.set(index, resolve)),
    send: async (part, body, signal, onProgress) => {
      if (signal?.aborted) throw cancelled();
      probe.sent.push(part.index);
      inFlight++;
      probe.maxInFlight = Math.max(probe.maxInFlight, inFlight);
      try {
        probe.onStart?.(part.index);
        const size = partBodySize(body);
        const half = Math.floor(size / 2);
        if (half > 0) onProgress?.(half);
        await probe.gate?.(part.index, signal);
        const headers: Record<string, string> = {};
        for (const [name, value] of Object.entries(part.headers ?? {})) if (value) headers[name] = value;
        let res: Response;
        try {
          res = await fetch(part.url, { method: part.method || 'PUT', headers, body: body instanceof Blob ? await body.arrayBuffer() : body, signal });
          await res.arrayBuffer();
        } catch (error) {
          if (signal?.aborted) throw cancelled();
          throw new Error('发送失败', { cause: error });
        }
        if (res.status < 200 || res.status > 299) throw new Error(`分片 ${part.index} 上传失败（HTTP ${res.status}）`);
        probe.accepted.push(part.index);
        waiters.get(part.index)?.();
        if (size - half > 0) onProgress?.(size - half);
      } finally {
        inFlight--;
      }
    },
  };
  return probe;
}

/** Deterministic bytes of a given length and seed. */
export function bytesOf(length: number, seed = 1): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(length);
  let x = seed * 2654435761;
  for (let i = 0; i < length; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

export function fileOf(bytes: Uint8Array<ArrayBuffer>, name: string): File {
  return new File([bytes], name);
}
