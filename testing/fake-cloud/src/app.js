// One request from arrival to reply: the control API, injected faults, the request log, routing
// with authentication, and (when asked for) the built web client under /harbex/.

import { API, Router, isFault, presentedToken, readJson, requestUrl, sendEnvelope, sendFault } from './http.js';
import { fault } from './errors.js';
import { applyRule, takeRule } from './faults.js';
import { serveWeb } from './web.js';
import * as auth from './routes/auth.js';
import * as account from './routes/account.js';
import * as nodes from './routes/nodes.js';
import * as download from './routes/download.js';
import * as upload from './routes/upload.js';
import * as sync from './routes/sync.js';
import * as me from './routes/me.js';
import * as release from './routes/release.js';
import * as shares from './routes/shares.js';
import * as spaces from './routes/spaces.js';
import * as collaborators from './routes/collaborators.js';
import * as comments from './routes/comments.js';
import * as ai from './routes/ai.js';
import * as tasks from './routes/tasks.js';
import * as realtime from './routes/realtime.js';
import * as control from './routes/control.js';
import * as im from './routes/im.js';
import * as office from './routes/office.js';
import * as docserver from './docserver/index.js';
import * as lists from './routes/lists.js';

const LOGGED_BODY_LIMIT = 64 * 1024;
const SECRET_KEYS = new Set(['password', 'old_password', 'refresh_token', 'access_token', 'token']);

export function buildRouter() {
  const router = new Router();
  for (const area of [auth, account, nodes, download, upload, sync, me, release, shares, spaces, collaborators, comments, ai, tasks, realtime, lists, im, control, office, docserver]) area.register(router);
  return router;
}

export function createHandler(state, { web } = {}) {
  const router = buildRouter();
  const handle = async (req, res) => {
    const url = requestUrl(req);
    if (!url) {
      sendEnvelope(res, 400, 10401, '请求地址不正确', null);
      return;
    }
    const path = url.pathname;
    if (path.startsWith('/__fake/')) {
      await dispatch(router, state, req, res, url, null);
      return;
    }
    const entry = logRequest(state, req, url);
    res.on('finish', () => (entry.status = res.statusCode));
    res.on('close', () => entry.status ?? (entry.status = 'dropped'));
    const rule = takeRule(state.failRules, req.method, url);
    if (rule) {
      entry.injected = rule.id;
      if (await applyRule(rule, req, res, state)) return;
    }
    const webPath = path === '/harbex' || (path.startsWith('/harbex/') && !path.startsWith('/harbex/api/'));
    if (web && webPath && serveWeb(web, req, res, path)) return;
    await dispatch(router, state, req, res, url, entry);
  };
  return (req, res) =>
    handle(req, res).catch((error) => {
      console.error(`fake-cloud: ${req.method} ${req.url}: ${error?.stack ?? error}`);
      if (!res.headersSent) sendEnvelope(res, 500, 10900, '内部错误', null);
      else res.destroy();
    });
}

async function dispatch(router, state, req, res, url, entry) {
  const found = router.match(req.method, url.pathname);
  if (!found.route) {
    const code = found.pathMatched ? 10401 : 10404;
    sendEnvelope(res, found.pathMatched ? 405 : 404, code, found.pathMatched ? '不支持的请求方法' : '接口不存在', null);
    return;
  }
  const { route, params } = found;
  const ctx = { state, req, res, url, query: url.searchParams, params, body: {}, status: 200, cookies: [], session: null, user: null };
  try {
    const { token, via } = presentedToken(req, url);
    ctx.session = state.authenticate(token);
    ctx.user = ctx.session?.user ?? null;
    if (entry) {
      entry.auth = via;
      entry.token_user = ctx.user?.email ?? null;
    }
    if (route.auth === 'user' && !ctx.user) throw fault(10001);
    if (route.body === 'json') {
      ctx.body = await readJson(req);
      if (entry) entry.body = loggable(ctx.body);
    }
    const data = await route.handler(ctx);
    if (res.writableEnded || res.headersSent) return;
    if (ctx.cookies.length) res.setHeader('set-cookie', ctx.cookies);
    sendEnvelope(res, ctx.status, 0, '成功', data);
  } catch (error) {
    if (isFault(error)) {
      if (ctx.cookies.length && !res.headersSent) res.setHeader('set-cookie', ctx.cookies);
      sendFault(res, error);
      return;
    }
    console.error(`fake-cloud: ${req.method} ${url.pathname}: ${error?.stack ?? error}`);
    if (!res.headersSent) sendEnvelope(res, 500, 10900, '内部错误', null);
    else res.destroy();
  }
}

function logRequest(state, req, url) {
  state.logSeq += 1;
  const headers = {};
  for (const name of ['range', 'user-agent', 'content-type', 'content-length', 'content-md5', 'accept', 'origin', 'x-tenant-code', 'x-share-token']) {
    if (req.headers[name] !== undefined) headers[name] = req.headers[name];
  }
  if (req.headers.authorization !== undefined) headers.authorization = req.headers.authorization.replace(/^(\S+\s+).*/, '$1***');
  if (req.headers.cookie !== undefined) headers.cookie = '***';
  const entry = {
    seq: state.logSeq,
    at: state.iso(),
    method: req.method,
    path: url.pathname,
    query: Object.fromEntries(url.searchParams),
    headers,
    auth: 'none',
    token_user: null,
    body: null,
    status: null,
  };
  state.log.push(entry);
  if (state.log.length > 5000) state.log.shift();
  return entry;
}

// Request bodies as the log keeps them: secrets masked, part payloads summarised.
function loggable(body) {
  if (JSON.stringify(body).length > LOGGED_BODY_LIMIT) return { summary: `${Object.keys(body).join(',')} (large body)` };
  const out = {};
  for (const [key, value] of Object.entries(body)) {
    if (SECRET_KEYS.has(key)) out[key] = typeof value === 'string' && value !== '' ? '***' : value;
    else if (key === 'data' && typeof value === 'string') out[key] = `<${value.length} base64 chars>`;
    else out[key] = value;
  }
  return out;
}

export { API };
