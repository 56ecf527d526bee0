// A scripted fetch: every call is recorded, and a handler answers it.

export interface Seen {
  method: string;
  url: string;
  path: string;
  query: Record<string, string>;
  headers: Headers;
  body: unknown;
  credentials?: RequestCredentials;
  signal?: AbortSignal | null;
}

export type Reply = { status?: number; body?: unknown; text?: string };
export type Handler = (seen: Seen) => Reply | Promise<Reply>;

export function envelope(data: unknown, extra: Record<string, unknown> = {}) {
  return { code: 0, message: '', data, ...extra };
}

export function fakeFetch(handler: Handler = () => ({ body: envelope(null) })) {
  const calls: Seen[] = [];
  const impl = async (input: string, init: RequestInit = {}): Promise<Response> => {
    const url = new URL(input, 'http://page.test');
    const seen: Seen = {
      method: init.method ?? 'GET',
      url: input,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: new Headers(init.headers),
      body: typeof init.body === 'string' ? JSON.parse(init.body) : init.body,
      credentials: init.credentials,
      signal: init.signal,
    };
    calls.push(seen);
    const reply = await handler(seen);
    const text = reply.text ?? (reply.body === undefined ? '' : JSON.stringify(reply.body));
    const status = reply.status ?? 200;
    return new Response(status === 204 ? null : text, { status });
  };
  return { impl, calls };
}
