import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ApiError, buildUrl, HttpClient, isApiError, isServiceDown, isUnreachable, messageOf, NetworkError } from '../src/http';
import { noteServiceReply, onConnectionBack, onServiceAnswer } from '../src/connection';
import { envelope, fakeFetch } from './fakeFetch';

describe('buildUrl', () => {
  it.each([
    ['/harbex/api/v1/', 'nodes', undefined, '/harbex/api/v1/nodes'],
    ['/harbex/api/v1//', '/nodes', {}, '/harbex/api/v1/nodes'],
    ['/b', '/x', { a: undefined, b: null, c: '', d: 0, e: false }, '/b/x?d=0&e=false'],
    ['/b', '/x', { q: 'a b&c', n: 3 }, '/b/x?q=a+b%26c&n=3'],
    ['https://svc.test/api', 'x', { t: true }, 'https://svc.test/api/x?t=true'],
  ])('buildUrl(%s, %s, %j) = %s', (base, path, query, url) => {
    expect(buildUrl(base, path, query)).toBe(url);
  });
});

describe('decoding replies from a real server', () => {
  let server: Server;
  let base = '';
  const replies: Record<string, { status: number; type?: string; body: string }> = {
    '/html502': { status: 502, type: 'text/html', body: '<html><body>Bad Gateway</body></html>' },
    '/gateway502': { status: 502, type: 'text/plain; charset=utf-8', body: '无法连接云盘服务' },
    '/gateway200': { status: 200, type: 'text/plain; charset=utf-8', body: '无法连接云盘服务' },
    '/empty404': { status: 404, body: '' },
    '/nocontent': { status: 204, body: '' },
    '/conflict': { status: 200, body: JSON.stringify({ code: 10510, message: '名称冲突', request_id: 'r-1' }) },
    '/forbidden': { status: 403, body: JSON.stringify({ code: 10002, message: '' }) },
    '/nocode500': { status: 500, body: JSON.stringify({ message: '炸了', data: { x: 1 } }) },
    '/nullbody': { status: 200, body: 'null' },
    '/nulldata': { status: 200, body: JSON.stringify({ code: 0, message: '', data: null }) },
    '/nodata': { status: 200, body: JSON.stringify({ code: 0, message: '' }) },
    '/bare': { status: 200, body: JSON.stringify({ data: [1, 2] }) },
  };

  beforeAll(async () => {
    server = createServer((req, res) => {
      const reply = replies[req.url ?? ''] ?? { status: 404, body: '' };
      res.writeHead(reply.status, reply.type ? { 'content-type': reply.type } : {});
      res.end(reply.body);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  const outcome = async (path: string) => {
    try {
      return { data: await new HttpClient({ baseUrl: base }).get(path) };
    } catch (error) {
      const e = error as ApiError;
      return { name: e.name, message: e.message, code: e.code, status: e.httpStatus, requestId: e.requestId, data: e.data };
    }
  };

  it.each([
    ['/html502', { name: 'ApiError', code: -1, status: 502, message: '服务返回了非预期内容（HTTP 502）' }],
    ['/gateway502', { name: 'ApiError', code: -1, status: 502, message: '无法连接云盘服务' }],
    ['/gateway200', { name: 'ApiError', code: -1, status: 200, message: '服务返回了非预期内容（HTTP 200）' }],
    ['/empty404', { name: 'ApiError', code: -1, status: 404, message: '请求失败（HTTP 404）' }],
    ['/nocontent', { data: undefined }],
    ['/conflict', { name: 'ApiError', code: 10510, status: 200, message: '名称冲突', requestId: 'r-1' }],
    ['/forbidden', { name: 'ApiError', code: 10002, status: 403, message: '请求失败（HTTP 403）' }],
    ['/nocode500', { name: 'ApiError', code: -1, status: 500, message: '炸了', data: { x: 1 } }],
    ['/nullbody', { data: undefined }],
    ['/nulldata', { data: null }],
    ['/nodata', { data: undefined }],
    ['/bare', { data: [1, 2] }],
  ])('%s', async (path, expected) => {
    expect(await outcome(path)).toMatchObject(expected);
  });

  it('turns a refused connection into the network error', async () => {
    const client = new HttpClient({ baseUrl: 'http://127.0.0.1:1' });
    const error = await client.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NetworkError);
    expect(messageOf(error)).toBe('网络连接失败，请检查网络后重试');
    expect(isApiError(error)).toBe(false);
  });
});

describe('isUnreachable and isServiceDown', () => {
  // [case, error, unreachable (keep what is shown), down (no usable answer at all)]
  it.each<[string, unknown, boolean, boolean]>([
    ['no reply', new NetworkError(), true, true],
    ['a time-out', new Error('请求超时，请重试'), true, true],
    ["the gateway's own 502", new ApiError('无法连接云盘服务', -1, 502), true, true],
    ["a proxy's page for 502", new ApiError('服务返回了非预期内容（HTTP 502）', -1, 502), true, true],
    ["a proxy's empty 504", new ApiError('请求失败（HTTP 504）', -1, 504), true, true],
    ['an internal error of the service', new ApiError('服务器内部错误', 10900, 500), false, true],
    ['a 503 of the service', new ApiError('服务暂不可用', 10900, 503), false, true],
    ['a page of the service for 500', new ApiError('服务返回了非预期内容（HTTP 500）', -1, 500), false, true],
    ['a capability switched off', new ApiError('未开启', 11103, 501), false, false],
    ['a dead session', new ApiError('未登录', 10001, 401), false, false],
    ['no permission', new ApiError('没有权限', 10002, 403), false, false],
    ['any other error', new Error('打包失败'), false, false],
    ['not an error', '请求超时，请重试', false, false],
  ])('%s', (_, error, unreachable, down) => {
    expect(isUnreachable(error)).toBe(unreachable);
    expect(isServiceDown(error)).toBe(down);
  });
});

describe('ApiError flags and messageOf', () => {
  it('derives capability, retry and re-login from code and status', () => {
    expect(new ApiError('x', 11103, 501).isCapability).toBe(true);
    expect(new ApiError('x', 10700, 400).retryable).toBe(true);
    expect(new ApiError('x', -1, 503).retryable).toBe(true);
    expect(new ApiError('x', 10510, 409).retryable).toBe(false);
    expect(new ApiError('x', 11506, 423).needRelogin).toBe(true);
    expect(new ApiError('x', 10002, 403).needRelogin).toBe(false);
    expect(messageOf('text')).toBe('未知错误');
    expect(messageOf(undefined)).toBe('未知错误');
    expect(messageOf(new Error('原文'))).toBe('原文');
  });
});

describe('sending', () => {
  it('sets headers, body and credentials by the rules', async () => {
    const { impl, calls } = fakeFetch();
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: impl, getToken: async () => 'tok' });
    await client.post('/a', null, { headers: { Accept: 'text/plain', 'X-Tenant-Code': 't1' } });
    await client.postEmpty('/b');
    await client.get('/c', undefined, { noAuthRetry: true });
    const [a, b, c] = calls;
    expect(a.headers.get('accept')).toBe('text/plain');
    expect(a.headers.get('content-type')).toBe('application/json');
    expect(a.headers.get('authorization')).toBe('Bearer tok');
    expect(a.headers.get('x-tenant-code')).toBe('t1');
    expect(a.body).toBeNull();
    expect(a.credentials).toBe('include');
    expect(b.headers.has('content-type')).toBe(false);
    expect(b.body).toBeUndefined();
    expect(c.headers.has('authorization')).toBe(false);
  });
});

describe('the shared refresh', () => {
  function service(opts: { refresh: () => { status?: number; body?: unknown } }) {
    let token = 'old';
    const fetch = fakeFetch(async (seen) => {
      if (seen.path === '/api/auth/refresh') {
        const reply = opts.refresh();
        return reply;
      }
      const auth = seen.headers.get('authorization');
      if (auth === `Bearer ${token}` && token !== 'old') return { body: envelope({ path: seen.path }) };
      return { status: 401, body: { code: 10001, message: '未认证或令牌已过期' } };
    });
    return {
      fetch,
      setToken: (t: string) => (token = t),
    };
  }

  it('makes three concurrent 401s share one refresh and replays each once', async () => {
    let memory: string | undefined = 'old';
    const svc = service({ refresh: () => ({ body: envelope({ access_token: 'new' }) }) });
    svc.setToken('new');
    const onTokenChange = vi.fn((t?: string) => (memory = t));
    const onSessionDead = vi.fn();
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: svc.fetch.impl, getToken: () => memory, onTokenChange, onSessionDead });
    const results = await Promise.all(['/a', '/b', '/c'].map((p) => client.get<{ path: string }>(p)));
    expect(results.map((r) => r.path)).toEqual(['/api/a', '/api/b', '/api/c']);
    const paths = svc.fetch.calls.map((c) => c.path);
    expect(paths.filter((p) => p === '/api/auth/refresh')).toHaveLength(1);
    expect(paths.filter((p) => p === '/api/a')).toHaveLength(2);
    const refresh = svc.fetch.calls.find((c) => c.path === '/api/auth/refresh')!;
    expect(refresh.method).toBe('POST');
    expect(refresh.body).toEqual({});
    expect(refresh.headers.has('authorization')).toBe(false);
    expect(onTokenChange).toHaveBeenCalledTimes(1);
    expect(onTokenChange).toHaveBeenCalledWith('new');
    expect(onSessionDead).not.toHaveBeenCalled();
  });

  it('takes `token` when there is no `access_token`, and starts a new refresh after one settled', async () => {
    let memory: string | undefined;
    const svc = service({ refresh: () => ({ body: envelope({ token: 'new' }) }) });
    svc.setToken('new');
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: svc.fetch.impl, getToken: () => memory, onTokenChange: (t) => (memory = t) });
    await client.get('/a');
    svc.setToken('newer');
    memory = 'stale';
    await expect(client.get('/b')).rejects.toMatchObject({ httpStatus: 401 });
    expect(svc.fetch.calls.filter((c) => c.path === '/api/auth/refresh')).toHaveLength(2);
  });

  it('throws each waiting request its own 401 and reports the dead session per loud request', async () => {
    const svc = service({ refresh: () => ({ status: 401, body: { code: 10001, message: '刷新失败' } }) });
    const onTokenChange = vi.fn();
    const onSessionDead = vi.fn();
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: svc.fetch.impl, onTokenChange, onSessionDead });
    const outcomes = await Promise.allSettled([
      client.get('/a'),
      client.get('/b'),
      client.get('/c', undefined, { quietUnauthorized: true }),
    ]);
    expect(outcomes.every((o) => o.status === 'rejected' && (o.reason as ApiError).httpStatus === 401)).toBe(true);
    const errors = outcomes.map((o) => (o as PromiseRejectedResult).reason);
    expect(new Set(errors).size).toBe(3);
    expect(svc.fetch.calls.filter((c) => c.path === '/api/auth/refresh')).toHaveLength(1);
    expect(onTokenChange).toHaveBeenCalledWith(undefined);
    expect(onSessionDead).toHaveBeenCalledTimes(2);
    expect(onSessionDead.mock.calls.map(([e]) => e)).toEqual([errors[0], errors[1]]);
  });

  it('counts a refresh reply without a token as failed', async () => {
    const svc = service({ refresh: () => ({ body: envelope({}) }) });
    const onSessionDead = vi.fn();
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: svc.fetch.impl, onSessionDead });
    await expect(client.get('/a')).rejects.toMatchObject({ httpStatus: 401 });
    expect(onSessionDead).toHaveBeenCalledTimes(1);
  });

  it('does not refresh again when the replay answers 401', async () => {
    const svc = service({ refresh: () => ({ body: envelope({ access_token: 'rotated' }) }) });
    const onSessionDead = vi.fn();
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: svc.fetch.impl, onSessionDead });
    await expect(client.get('/a')).rejects.toMatchObject({ httpStatus: 401 });
    expect(svc.fetch.calls.map((c) => c.path)).toEqual(['/api/a', '/api/auth/refresh', '/api/a']);
    expect(onSessionDead).not.toHaveBeenCalled();
  });

  it.each([
    ['noAuthRetry', { noAuthRetry: true }, 401],
    ['a 403', {}, 403],
  ])('never refreshes for %s', async (_name, extra, status) => {
    const { impl, calls } = fakeFetch(() => ({ status, body: { code: status === 403 ? 10002 : 10001, message: '拒绝' } }));
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: impl });
    await expect(client.get('/a', undefined, extra)).rejects.toMatchObject({ httpStatus: status, message: '拒绝' });
    expect(calls).toHaveLength(1);
  });

  it('calls onRequest for every send, refresh and replay included', async () => {
    const svc = service({ refresh: () => ({ body: envelope({ access_token: 'new' }) }) });
    svc.setToken('new');
    let memory: string | undefined;
    const seen: string[] = [];
    const client = new HttpClient({
      baseUrl: '/api',
      fetchImpl: svc.fetch.impl,
      getToken: () => memory,
      onTokenChange: (t) => (memory = t),
      onRequest: ({ method, path }) => seen.push(`${method} ${path}`),
    });
    await client.del('/x', undefined, { query: { name: 'n' } });
    expect(seen).toEqual(['DELETE /x', 'POST /auth/refresh', 'DELETE /x']);
    expect(svc.fetch.calls[0].query).toEqual({ name: 'n' });
  });
});

describe('time-outs', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A fetch whose head arrives when the test says so, honouring the abort signal. */
  function slowFetch() {
    let arrive!: (r: Response) => void;
    const signals: AbortSignal[] = [];
    const impl = (_input: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        signals.push(init.signal!);
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        arrive = resolve;
      });
    return { impl, signals, arrive: (r: Response) => arrive(r) };
  }

  it('gives the time-out text when the head takes longer than 30 s', async () => {
    vi.useFakeTimers();
    const slow = slowFetch();
    const pending = new HttpClient({ baseUrl: '/api', fetchImpl: slow.impl }).get('/x').catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(31000);
    const error = await pending;
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(error).not.toBeInstanceOf(NetworkError);
    expect((error as Error).message).toBe('请求超时，请重试');
  });

  it('stops the clock once the head arrived, so a slow body still succeeds', async () => {
    vi.useFakeTimers();
    const slow = slowFetch();
    let feed!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (feed = c) });
    const pending = new HttpClient({ baseUrl: '/api', fetchImpl: slow.impl }).get('/x');
    await vi.advanceTimersByTimeAsync(10);
    slow.arrive(new Response(body, { status: 200 }));
    await vi.advanceTimersByTimeAsync(60000);
    expect(slow.signals[0].aborted).toBe(false);
    feed.enqueue(new TextEncoder().encode(JSON.stringify(envelope('late'))));
    feed.close();
    await expect(pending).resolves.toBe('late');
  });

  it('sets no timer with timeoutMs 0', async () => {
    vi.useFakeTimers();
    const slow = slowFetch();
    const pending = new HttpClient({ baseUrl: '/api', fetchImpl: slow.impl }).get('/x', undefined, { timeoutMs: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
    slow.arrive(new Response(JSON.stringify(envelope(1))));
    await expect(pending).resolves.toBe(1);
  });
});

describe('the service answering again', () => {
  it('says the connection is back once, at the first answer after a request found the service away', async () => {
    let reply: { status: number; text: string } = { status: 502, text: '无法连接云盘服务' };
    const { impl } = fakeFetch(() => reply);
    const client = new HttpClient({ baseUrl: '/api', fetchImpl: impl, onSettled: noteServiceReply });
    const back = vi.fn();
    const answers = vi.fn();
    const stops = [onConnectionBack(back), onServiceAnswer(answers)];
    await expect(client.get('/nodes')).rejects.toThrow('无法连接云盘服务');
    expect([back.mock.calls.length, answers.mock.calls.length]).toEqual([0, 0]);
    reply = { status: 500, text: JSON.stringify({ code: 10900, message: '服务器内部错误', data: null }) };
    await expect(client.get('/nodes')).rejects.toThrow('服务器内部错误');
    reply = { status: 200, text: JSON.stringify(envelope({ list: [] })) };
    await client.get('/nodes');
    await vi.waitFor(() => expect(back).toHaveBeenCalled());
    expect([back.mock.calls.length, answers.mock.calls.length]).toEqual([1, 2]);
    stops.forEach((stop) => stop());
  });
});
