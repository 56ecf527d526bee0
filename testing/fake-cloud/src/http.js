// The small HTTP layer under every route: path matching, request bodies, the reply envelope and
// the authentication of a request. Routes return their `data`; a thrown ServiceFault becomes the
// failure envelope with the status of its code.

import { randomBytes } from 'node:crypto';
import { ServiceFault, fault } from './errors.js';

export const API = '/harbex/api/v1';
const JSON_LIMIT = 32 * 1024 * 1024;

export class Router {
  constructor() {
    this.routes = [];
  }

  // pattern: "/nodes/:id/children" below the API base, or an absolute path starting with "//".
  add(method, pattern, handler, options = {}) {
    const absolute = pattern.startsWith('//') ? pattern.slice(1) : API + pattern;
    this.routes.push({ method, segments: absolute.split('/'), handler, auth: options.auth ?? 'user', body: options.body ?? 'json' });
  }

  match(method, path) {
    const parts = path.split('/');
    let pathMatched = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      pathMatched = true;
      if (route.method === method) return { route, params };
    }
    return { pathMatched };
  }
}

function matchSegments(segments, parts) {
  if (segments.length !== parts.length) return null;
  const params = {};
  for (let i = 0; i < segments.length; i += 1) {
    const want = segments[i];
    if (want.startsWith(':')) {
      if (parts[i] === '') return null;
      try {
        params[want.slice(1)] = decodeURIComponent(parts[i]);
      } catch {
        return null;
      }
    } else if (want !== parts[i]) {
      return null;
    }
  }
  return params;
}

// The request target as a URL on a fixed origin, or null when it cannot be one. Only the
// origin-form ("/path?query") is served.
export function requestUrl(req) {
  if (typeof req.url !== 'string' || !req.url.startsWith('/')) return null;
  try {
    return new URL(`http://fake.invalid${req.url}`);
  } catch {
    return null;
  }
}

export function requestId() {
  return randomBytes(6).toString('hex');
}

export function sendJson(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'content-length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

export function sendEnvelope(res, status, code, message, data) {
  const body = { code, message, data: data === undefined ? null : data, request_id: requestId() };
  sendJson(res, status, body);
}

export function sendFault(res, error) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  sendEnvelope(res, error.http, error.code, error.message, error.data ?? null);
}

// A body over the limit is read to its end and dropped, so that the refusal still reaches the
// client on an intact connection.
export function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
    });
    req.on('end', () => (size > limit ? reject(fault(10401, '请求体过大')) : resolve(Buffer.concat(chunks))));
    req.on('error', reject);
  });
}

export async function readJson(req) {
  const raw = await readBody(req, JSON_LIMIT);
  if (raw.length === 0) return {};
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw fault(10401, '请求体不是 JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw fault(10401, '请求体须是 JSON 对象');
  return value;
}

export function parseCookies(header) {
  const out = {};
  for (const piece of (header ?? '').split(';')) {
    const at = piece.indexOf('=');
    if (at <= 0) continue;
    out[piece.slice(0, at).trim()] = piece.slice(at + 1).trim();
  }
  return out;
}

// The bearer header wins over the browser's session cookie; the WebSocket may also carry a
// `token` query parameter for hosts without cookies.
export function presentedToken(req, url) {
  const header = req.headers.authorization ?? '';
  const bearer = /^Bearer\s+(\S+)\s*$/i.exec(header);
  if (bearer) return { token: bearer[1], via: 'bearer' };
  const cookie = parseCookies(req.headers.cookie).harbex_at;
  if (cookie) return { token: cookie, via: 'cookie' };
  const query = url?.searchParams.get('token');
  if (query) return { token: query, via: 'query' };
  return { token: null, via: 'none' };
}

export function sessionCookies(tokens, accessTtlSeconds, refreshTtlSeconds) {
  return [
    `harbex_at=${tokens.access_token}; Path=/harbex; HttpOnly; SameSite=Lax; Max-Age=${accessTtlSeconds}`,
    `harbex_rt=${tokens.refresh_token}; Path=${API}/auth; HttpOnly; SameSite=Strict; Max-Age=${refreshTtlSeconds}`,
  ];
}

export const CLEARED_COOKIES = [
  'harbex_at=; Path=/harbex; HttpOnly; SameSite=Lax; Max-Age=0',
  `harbex_rt=; Path=${API}/auth; HttpOnly; SameSite=Strict; Max-Age=0`,
];

export function isFault(error) {
  return error instanceof ServiceFault;
}

// Integer query parameters: absent or empty gives the default; anything that is not a whole
// number is a parameter error rather than a silent default.
export function intParam(query, name, fallback, { min = -Infinity, max = Infinity } = {}) {
  const raw = query.get(name);
  if (raw === null || raw === '') return fallback;
  if (!/^-?\d+$/.test(raw)) throw fault(10401, `参数 ${name} 须是整数`);
  return Math.min(max, Math.max(min, Number(raw)));
}

export function omit(value, ...keys) {
  const out = { ...value };
  for (const key of keys) delete out[key];
  return out;
}
