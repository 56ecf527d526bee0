// The built web client served under /harbex/, for browser end-to-end runs that need the page and
// the service on one origin (as the service's front proxy does). Route paths without a "." get
// the entry page.

import { readFileSync, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

export function serveWeb(root, req, res, path) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return false;
  let relative;
  try {
    relative = decodeURIComponent(path.replace(/^\/harbex\/?/, ''));
  } catch {
    return false;
  }
  const base = resolve(root);
  const last = relative.split('/').pop() ?? '';
  const wanted = relative === '' || !last.includes('.') ? 'index.html' : relative;
  const file = resolve(join(base, wanted));
  if (file !== base && !file.startsWith(base + sep)) return false;
  let body;
  try {
    if (!statSync(file).isFile()) return false;
    body = readFileSync(file);
  } catch {
    return false;
  }
  res.writeHead(200, {
    'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
    'content-length': body.length,
    'cache-control': 'no-store',
  });
  res.end(req.method === 'HEAD' ? undefined : body);
  return true;
}
