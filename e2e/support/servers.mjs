// The loopback servers the suites put behind the page: a plain HTTP server, the web build served
// under /harbex/ as the gateway serves it, a Vite server for a harness page that imports the
// packages from source, and the fake cloud service's control routes.
import { createServer as createHttpServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';
import { repo } from './repo.mjs';

/** Listens on a free loopback port; the handler may read `server.port` once it is called. */
export async function listen(handler) {
  const server = createHttpServer(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { server, port, origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.map': 'application/json',
  '.png': 'image/png',
};

/** Serves `dist` under /harbex/, refusing anything outside it; `onRequest` sees every path. */
export function serveWebBuild(dist, { onRequest = () => {} } = {}) {
  return listen((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    onRequest(url.pathname);
    if (!url.pathname.startsWith('/harbex/')) {
      res.writeHead(404).end('页面不存在');
      return;
    }
    const relative = url.pathname === '/harbex/' ? 'index.html' : decodeURIComponent(url.pathname.slice('/harbex/'.length));
    const file = normalize(join(dist, relative));
    if (!file.startsWith(dist + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('页面不存在');
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(readFileSync(file));
  });
}

/**
 * A Vite dev server for the harness page in `root` (relative to the repository); the packages
 * resolve through the workspace links and their exports. `server` options (a proxy) are merged
 * in. Answers the server and the page's URL.
 */
export async function startHarness(root, server = {}) {
  // Loaded only by the suites that use it: Vite is slow to import.
  const [{ createServer }, { default: react }] = await Promise.all([import('vite'), import('@vitejs/plugin-react')]);
  const vite = await createServer({
    configFile: false,
    root: join(repo, root),
    logLevel: 'warn',
    plugins: [react()],
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, fs: { allow: [repo] }, ...server },
  });
  await vite.listen();
  return { vite, url: vite.resolvedUrls.local[0], close: () => vite.close() };
}

/** The demo account the fake cloud service starts with. */
export const DEMO = { email: 'demo@harbex.test', password: 'harbex2024' };

/** Calls a control route of the fake cloud service (/__fake/...) and answers its data. */
export async function fakeControl(cloud, method, path, body) {
  const res = await fetch(`${cloud.origin}/__fake${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (json.code !== 0) throw new Error(`${method} /__fake${path}: ${json.message}`);
  return json.data;
}

/** Every node of the user's drive as the fake service holds it. */
export async function fakeTree(cloud, email) {
  return (await fakeControl(cloud, 'GET', `/tree?email=${encodeURIComponent(email)}`)).list;
}

/**
 * Calls the service's API as `account` (signed in once, on the first call) and answers the
 * reply's data; a refusal throws with the service's message.
 */
export function serviceAs(cloud, account = DEMO) {
  let token = null;
  const call = async (method, path, body, bearer) => {
    const res = await fetch(`${cloud.origin}/harbex/api/v1${path}`, {
      method,
      headers: { ...(bearer ? { authorization: `Bearer ${bearer}` } : {}), ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.code !== 0) throw new Error(`${method} ${path}: ${json.message}`);
    return json.data;
  };
  return async (method, path, body) => {
    token ??= (await call('POST', '/auth/email/login', account)).access_token;
    return call(method, path, body, token);
  };
}

/**
 * Waits until `email` has a realtime connection open at the fake service. The service numbers
 * each user's events in one sequence and a page applies them only in order from the first, so a
 * page that connects after events were made holds every later one behind that gap until its
 * gap timer gives up and reloads everything. A suite that counts a page's requests makes its
 * events once the page is connected.
 */
export async function realtimeConnected(cloud, email = DEMO.email, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  const open = (entry) => entry.headers?.upgrade === 'websocket' && entry.status === 101 && entry.token_user === email;
  while (!(await fakeControl(cloud, 'GET', '/log')).list.some(open)) {
    if (Date.now() > end) throw new Error(`no realtime connection for ${email} after ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
