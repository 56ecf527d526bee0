// The web client's only way of calling the service's JSON API: URL rule, envelope decoding,
// the three error kinds, and one shared refresh for every request that met a 401.

import { isCapabilityError, isRetryable, requiresSessionClear } from '@harbex/shared';

export const NETWORK_ERROR_MESSAGE = '网络连接失败，请检查网络后重试';
export const TIMEOUT_MESSAGE = '请求超时，请重试';
export const UNKNOWN_ERROR_MESSAGE = '未知错误';
export const DEFAULT_TIMEOUT_MS = 30000;
/** What the desktop shell's gateway answers, as plain text with 502, when the service cannot be reached. */
export const GATEWAY_UNREACHABLE_MESSAGE = '无法连接云盘服务';

/** A reply from the service that is not a success. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly code: number;
  readonly httpStatus: number;
  readonly requestId?: string;
  readonly data?: unknown;

  constructor(message: string, code: number, httpStatus: number, requestId?: string, data?: unknown) {
    super(message);
    this.code = code;
    this.httpStatus = httpStatus;
    if (requestId !== undefined) this.requestId = requestId;
    if (data !== undefined) this.data = data;
  }

  /** A capability not switched on: degrade the feature, show no error box. */
  get isCapability(): boolean {
    return isCapabilityError(this.code);
  }

  get retryable(): boolean {
    return isRetryable(this.code) || this.httpStatus >= 500;
  }

  get needRelogin(): boolean {
    return requiresSessionClear(this.code);
  }
}

/** The request never got a reply. */
export class NetworkError extends Error {
  override readonly name = 'NetworkError';
  constructor(message: string = NETWORK_ERROR_MESSAGE) {
    super(message);
  }
}

export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}

/** What a gateway or proxy in front of the service answers, in a page of its own, when it is away. */
const FRONT_DOOR_STATUSES = new Set([502, 503, 504]);

/**
 * The service could not be reached: no reply, a time-out, or the gateway or proxy in front of it
 * answering for it without the service's envelope (the desktop shell's "无法连接云盘服务"). What
 * the service answers itself, a 500 included, is an answer to show, not an outage.
 */
export function isUnreachable(value: unknown): boolean {
  if (value instanceof NetworkError) return true;
  if (value instanceof ApiError) return value.code === -1 && FRONT_DOOR_STATUSES.has(value.httpStatus);
  return value instanceof Error && value.message === TIMEOUT_MESSAGE;
}

/**
 * No usable answer at all: unreachable, or a 5xx of the service. A capability that is not
 * switched on (501 with its own code) is an answer, not an outage.
 */
export function isServiceDown(value: unknown): boolean {
  if (isUnreachable(value)) return true;
  return value instanceof ApiError && value.httpStatus >= 500 && !value.isCapability;
}

/** The text to show for any failure. */
export function messageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  return UNKNOWN_ERROR_MESSAGE;
}

export type QueryValue = string | number | boolean | null | undefined;
export type Query = Readonly<Record<string, QueryValue>>;
type MaybePromise<T> = T | Promise<T>;
export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

export interface HttpClientOptions {
  baseUrl: string;
  getToken?: () => MaybePromise<string | null | undefined>;
  onTokenChange?: (token: string | undefined) => void;
  onSessionDead?: (error: ApiError) => void;
  onRequest?: (info: { method: string; path: string }) => void;
  /** Every exchange's end: no error when the service answered with data, else the failure. */
  onSettled?: (error?: unknown) => void;
  fetchImpl?: FetchLike;
}

export interface RequestOptions {
  method?: string;
  /** Any JSON value; absent means no body and no content type. */
  body?: unknown;
  query?: Query;
  headers?: Readonly<Record<string, string>>;
  /** No bearer header and no refresh on 401. */
  noAuthRetry?: boolean;
  /** A 401 that cannot be rescued does not call `onSessionDead`. */
  quietUnauthorized?: boolean;
  /** 0 = no limit. */
  timeoutMs?: number;
  /** The request outlives the page (sent while the page is being left). */
  keepalive?: boolean;
}

export type ExtraOptions = Omit<RequestOptions, 'method' | 'body'>;

/**
 * The base without trailing slashes, the path with one leading slash, and the query entries that
 * carry a value, form-encoded in the order given.
 */
export function buildUrl(base: string, path: string, query?: Query): string {
  const head = base.replace(/\/+$/, '');
  const tail = path.startsWith('/') ? path : `/${path}`;
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value === undefined || value === null || value === '') continue;
    params.append(name, String(value));
  }
  const qs = params.toString();
  return qs ? `${head}${tail}?${qs}` : `${head}${tail}`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function failedStatus(status: number): string {
  return `请求失败（HTTP ${status}）`;
}

/** Turns a reply into its data or an ApiError. */
export function decodeEnvelope(status: number, text: string): unknown {
  const ok = status >= 200 && status <= 299;
  let parsed: unknown = null;
  if (text.trim() !== '') {
    try {
      parsed = JSON.parse(text);
    } catch {
      // The shell's gateway says in a plain text of its own that the service is out of reach.
      if (status === 502 && text.trim() === GATEWAY_UNREACHABLE_MESSAGE) throw new ApiError(GATEWAY_UNREACHABLE_MESSAGE, -1, status);
      throw new ApiError(`服务返回了非预期内容（HTTP ${status}）`, -1, status);
    }
  }
  if (parsed === null) {
    if (!ok) throw new ApiError(failedStatus(status), -1, status);
    return undefined;
  }
  const envelope = isRecord(parsed) ? parsed : {};
  const code = typeof envelope.code === 'number' ? envelope.code : undefined;
  if (!ok || (code !== undefined && code !== 0)) {
    const message = typeof envelope.message === 'string' && envelope.message !== '' ? envelope.message : failedStatus(status);
    const requestId = typeof envelope.request_id === 'string' ? envelope.request_id : undefined;
    throw new ApiError(message, code ?? -1, status, requestId, envelope.data);
  }
  return envelope.data;
}

export class HttpClient {
  private options: HttpClientOptions;
  private refreshing: Promise<string | undefined> | null = null;

  constructor(options: HttpClientOptions) {
    this.options = { ...options };
  }

  get baseUrl(): string {
    return this.options.baseUrl;
  }

  /** Merges option fields over the current ones (a switch of tenant or base). */
  configure(patch: Partial<HttpClientOptions>): void {
    this.options = { ...this.options, ...patch };
  }

  get<T = unknown>(path: string, query?: Query, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'GET', query: query ?? extra?.query });
  }

  post<T = unknown>(path: string, body?: unknown, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'POST', body });
  }

  patch<T = unknown>(path: string, body?: unknown, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'PATCH', body });
  }

  put<T = unknown>(path: string, body?: unknown, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'PUT', body });
  }

  del<T = unknown>(path: string, body?: unknown, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'DELETE', body });
  }

  /** POST without any body, for endpoints that take no input. */
  postEmpty<T = unknown>(path: string, extra?: ExtraOptions): Promise<T> {
    return this.request<T>(path, { ...extra, method: 'POST', body: undefined });
  }

  async request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
    try {
      return (await this.send(path, options)) as T;
    } catch (error) {
      if (!(error instanceof ApiError) || options.noAuthRetry || error.httpStatus !== 401) throw error;
      const token = await this.sharedRefresh();
      if (!token) {
        if (!options.quietUnauthorized) this.options.onSessionDead?.(error);
        throw error;
      }
      // The replay's outcome is final: a second 401 is not rescued again.
      return (await this.send(path, options)) as T;
    }
  }

  /** One refresh at a time: the service takes a rotated refresh token presented twice for a replay. */
  private sharedRefresh(): Promise<string | undefined> {
    if (!this.refreshing) {
      this.refreshing = this.refresh().finally(() => {
        this.refreshing = null;
      });
    }
    return this.refreshing;
  }

  private async refresh(): Promise<string | undefined> {
    let token: string | undefined;
    try {
      const data = await this.send('/auth/refresh', { method: 'POST', body: {}, noAuthRetry: true });
      if (isRecord(data)) {
        const candidate = data.access_token ?? data.token;
        if (typeof candidate === 'string' && candidate !== '') token = candidate;
      }
    } catch {
      token = undefined;
    }
    this.options.onTokenChange?.(token);
    return token;
  }

  private async send(path: string, options: RequestOptions): Promise<unknown> {
    let data: unknown;
    try {
      data = await this.exchange(path, options);
    } catch (error) {
      this.options.onSettled?.(error);
      throw error;
    }
    this.options.onSettled?.();
    return data;
  }

  private async exchange(path: string, options: RequestOptions): Promise<unknown> {
    const method = (options.method ?? 'GET').toUpperCase();
    this.options.onRequest?.({ method, path });
    const url = buildUrl(this.options.baseUrl, path, options.query);

    const headers = new Headers();
    headers.set('Accept', 'application/json');
    for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
    const hasBody = options.body !== undefined;
    if (hasBody) headers.set('Content-Type', 'application/json');
    if (!options.noAuthRetry) {
      const token = await this.options.getToken?.();
      if (token) headers.set('Authorization', `Bearer ${token}`);
    }

    const controller = new AbortController();
    const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
    let timedOut = false;
    const timer =
      timeoutMs > 0
        ? setTimeout(() => {
            timedOut = true;
            controller.abort();
          }, timeoutMs)
        : undefined;

    const doFetch: FetchLike = this.options.fetchImpl ?? ((input, init) => fetch(input, init));
    let response: Response;
    try {
      response = await doFetch(url, {
        method,
        headers,
        body: hasBody ? JSON.stringify(options.body) : undefined,
        credentials: 'include',
        signal: controller.signal,
        ...(options.keepalive ? { keepalive: true } : {}),
      });
    } catch {
      throw timedOut ? new Error(TIMEOUT_MESSAGE) : new NetworkError();
    } finally {
      // The limit covers the wait for the reply's head only; reading the body has none.
      if (timer !== undefined) clearTimeout(timer);
    }

    let text: string;
    try {
      text = await response.text();
    } catch {
      throw new NetworkError();
    }
    return decodeEnvelope(response.status, text);
  }
}
