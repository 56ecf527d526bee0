// A scripted cloud service behind the page's real HTTP client: `fetch` is stubbed, every call is
// recorded, and each route answers with an envelope or a failure.

import { vi } from 'vitest';

export interface Call {
  method: string;
  path: string;
  query: Record<string, string>;
  body: unknown;
}

export type Answer = { status?: number; code?: number; message?: string; data?: unknown };
export type Route = (call: Call) => Answer | Promise<Answer>;

const API = '/harbex/api/v1';

export function ok(data: unknown = null): Answer {
  return { data };
}

export function fail(status: number, code: number, message: string, data?: unknown): Answer {
  return { status, code, message, data };
}

export function fakeService(routes: Record<string, Route | Answer>) {
  const calls: Call[] = [];
  const fetchImpl = vi.fn(async (input: string | URL, init: RequestInit = {}) => {
    const url = new URL(String(input), 'http://127.0.0.1:17321');
    const path = url.pathname.startsWith(API) ? url.pathname.slice(API.length) : url.pathname;
    const call: Call = {
      method: (init.method ?? 'GET').toUpperCase(),
      path,
      query: Object.fromEntries(url.searchParams),
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    calls.push(call);
    const route = routes[`${call.method} ${path}`];
    if (!route) return new Response(JSON.stringify({ code: 10404, message: `no route ${call.method} ${path}` }), { status: 404 });
    const answer = typeof route === 'function' ? await route(call) : route;
    const status = answer.status ?? 200;
    const body = { code: answer.code ?? 0, message: answer.message ?? '', data: answer.data ?? null };
    return new Response(JSON.stringify(body), { status });
  });
  vi.stubGlobal('fetch', fetchImpl);
  return { calls, paths: () => calls.map((c) => `${c.method} ${c.path}`) };
}
