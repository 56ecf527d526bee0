// Faults that tests ask for through the control API: a route answers with a chosen status or
// body, the connection is reset before any reply, the reply is cut after some bytes, or the
// request stalls for a while first. Each rule fires a given number of times. A rule with `echo`
// writes the request's own credentials into its body and header values, as a careless or hostile
// service would: {{bearer}} is the bearer token the request presented and {{refresh}} the refresh
// token of the same session; the rule keeps what it wrote in `echoed`.

import { omit } from './http.js';

export function makeRule(spec, id) {
  if (typeof spec.route !== 'string' || spec.route === '') throw new Error('route is required');
  const times = spec.times === undefined ? 1 : Number(spec.times);
  if (!Number.isInteger(times) || times < -1 || times === 0) throw new Error('times must be a positive integer or -1 (always)');
  if (spec.status === undefined && !spec.reset && spec.drop_after === undefined && spec.delay_ms === undefined) {
    throw new Error('one of status, reset, drop_after or delay_ms is required');
  }
  const pattern = spec.route.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*');
  return {
    id,
    route: spec.route,
    matcher: new RegExp(`^${pattern}$`),
    withQuery: spec.route.includes('?'),
    method: spec.method ? String(spec.method).toUpperCase() : null,
    remaining: times,
    status: spec.status === undefined ? null : Number(spec.status),
    code: spec.code,
    message: spec.message,
    body: spec.body,
    contentType: spec.content_type ?? 'text/html; charset=utf-8',
    // Further headers of a body reply, as given (what a hostile or broken service sends).
    headers: spec.headers && typeof spec.headers === 'object' ? { ...spec.headers } : {},
    reset: Boolean(spec.reset),
    dropAfter: spec.drop_after === undefined ? null : Number(spec.drop_after),
    delayMs: spec.delay_ms === undefined ? 0 : Number(spec.delay_ms),
    echo: Boolean(spec.echo),
    echoed: [],
    hits: 0,
  };
}

export function takeRule(rules, method, url) {
  const target = url.pathname;
  const withQuery = url.pathname + url.search;
  for (const rule of rules) {
    if (rule.remaining === 0) continue;
    if (rule.method && rule.method !== method) continue;
    if (!rule.matcher.test(rule.withQuery ? withQuery : target)) continue;
    if (rule.remaining > 0) rule.remaining -= 1;
    rule.hits += 1;
    return rule;
  }
  return null;
}

export function describeRule(rule) {
  return omit(rule, 'matcher', 'withQuery');
}

// The request's bearer token and its session's refresh token, as the service holds them.
function credentials(state, req) {
  const header = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization ?? '');
  const bearer = header ? header[1] : '';
  const session = bearer ? state.authenticate(bearer) : null;
  let refresh = '';
  for (const [token, record] of state.refreshTokens) if (session && record.family === session.family && !record.used) refresh = token;
  return { bearer, refresh, user: session?.user.email ?? null };
}

function echoed(text, seen) {
  return String(text).replaceAll('{{bearer}}', seen.bearer).replaceAll('{{refresh}}', seen.refresh);
}

// Applies the rule. Returns true when the request has been answered (or dropped) here.
export async function applyRule(rule, req, res, state) {
  if (rule.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, rule.delayMs));
  if (rule.reset) {
    if (typeof req.socket.resetAndDestroy === 'function') req.socket.resetAndDestroy();
    else req.socket.destroy();
    return true;
  }
  if (rule.status !== null) {
    if (rule.body !== undefined) {
      let text = String(rule.body);
      let headers = rule.headers;
      if (rule.echo) {
        const seen = credentials(state, req);
        rule.echoed.push(seen);
        text = echoed(text, seen);
        headers = Object.fromEntries(Object.entries(headers).map(([name, value]) => [name, echoed(value, seen)]));
      }
      res.writeHead(rule.status, { ...headers, 'content-type': rule.contentType, 'content-length': Buffer.byteLength(text) });
      res.end(text);
    } else {
      const code = rule.code ?? defaultCode(rule.status);
      const text = JSON.stringify({ code, message: rule.message ?? '故障注入', data: null });
      res.writeHead(rule.status, { 'content-type': 'application/json; charset=utf-8', 'content-length': Buffer.byteLength(text) });
      res.end(text);
    }
    return true;
  }
  if (rule.dropAfter !== null) cutAfter(res, rule.dropAfter);
  return false;
}

function defaultCode(status) {
  if (status === 401) return 10001;
  if (status === 403) return 10002;
  if (status === 404) return 10404;
  if (status >= 500) return 10900;
  return status >= 400 ? 10401 : 0;
}

// Lets the first `limit` body bytes through and then destroys the connection, so the client
// sees a reply that stops short of its announced length.
function cutAfter(res, limit) {
  let sent = 0;
  const write = res.write.bind(res);
  const end = res.end.bind(res);
  const pass = (chunk, encoding) => {
    if (chunk === undefined || chunk === null || typeof chunk === 'function') return true;
    const buffer = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, typeof encoding === 'string' ? encoding : 'utf8');
    const room = Math.max(0, limit - sent);
    if (buffer.length <= room) {
      sent += buffer.length;
      write(buffer);
      return true;
    }
    sent = limit;
    const drop = () => res.socket?.destroy();
    if (room > 0) write(buffer.subarray(0, room), drop);
    else {
      res.flushHeaders();
      setImmediate(drop);
    }
    return false;
  };
  res.write = (chunk, encoding, callback) => {
    const whole = pass(chunk, encoding);
    if (typeof callback === 'function') callback();
    return whole;
  };
  res.end = (chunk, encoding, callback) => {
    if (pass(chunk, encoding)) return end(typeof callback === 'function' ? callback : undefined);
    return res;
  };
}
