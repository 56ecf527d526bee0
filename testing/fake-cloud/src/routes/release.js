// The desktop release channel: the manifest of the newest release for a platform and tenant, and
// the installer files it points to. Releases are published through the control API.

import { createHash, randomBytes } from 'node:crypto';
import { fault } from '../errors.js';
import { API } from '../http.js';

export function register(router) {
  router.add('GET', '/desktop/release', manifest, { auth: 'optional', body: 'none' });
  router.add('GET', '/desktop/installers/:file', installer, { auth: 'none', body: 'none' });
}

function newer(a, b) {
  const parse = (v) => String(v).replace(/^[vV]/, '').split(/[-+]/)[0].split('.').map((n) => Number(n) || 0);
  const [x, y] = [parse(a.version), parse(b.version)];
  for (let i = 0; i < 3; i += 1) if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) > (y[i] ?? 0);
  return (a.build ?? 0) > (b.build ?? 0);
}

// A tenant's own release wins over the releases for every tenant; among those, the newest.
function manifest(ctx) {
  const { state, query } = ctx;
  const platform = (query.get('platform') ?? '').trim().toLowerCase();
  if (platform === '') throw fault(10401, '缺少 platform');
  const tenant = query.get('tenant_id') ?? '';
  const forPlatform = state.releases.filter((release) => release.assets.some((asset) => String(asset.platform).trim().toLowerCase() === platform));
  const own = forPlatform.filter((release) => release.tenant_id && release.tenant_id === tenant);
  const pool = own.length ? own : forPlatform.filter((release) => !release.tenant_id);
  const best = pool.reduce((top, release) => (!top || newer(release, top) ? release : top), null);
  if (!best) return null;
  return { version: best.version, build: best.build, notes: best.notes, force: best.force, assets: best.assets.map(({ platform: p, url, sha256 }) => ({ platform: p, url, sha256 })) };
}

async function installer(ctx) {
  const bytes = ctx.state.installers.get(ctx.params.file);
  if (!bytes) throw fault(10404);
  ctx.res.writeHead(200, {
    'content-type': 'application/octet-stream',
    'content-length': bytes.length,
    'content-disposition': `attachment; filename*=UTF-8''${encodeURIComponent(ctx.params.file)}`,
  });
  const throttle = ctx.state.installerThrottles?.get(ctx.params.file);
  if (!throttle) {
    ctx.res.end(bytes);
    return;
  }
  // Slowed down on request, so that a test sees the download's progress phases.
  for (let at = 0; at < bytes.length && !ctx.res.destroyed; at += throttle.chunk) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, throttle.delay_ms));
    ctx.res.write(bytes.subarray(at, at + throttle.chunk));
  }
  ctx.res.end();
}

// Publishes a release with one installer whose bytes the fake serves: `content` (text),
// `content_base64`, or `size` random bytes. `sha256` and `url` may be given to publish a wrong
// digest or an outside address; `assets` replaces the asset list entirely. `throttle`
// {chunk, delay_ms} serves the installer in chunks of that many bytes with a pause between.
export function publishRelease(state, spec) {
  const platform = spec.platform ?? 'linux';
  const file = spec.file ?? `harbex-${spec.version ?? '0.0.0'}-${spec.build ?? 0}-${platform}.bin`;
  let bytes;
  if (spec.content_base64 !== undefined) bytes = Buffer.from(String(spec.content_base64), 'base64');
  else if (spec.content !== undefined) bytes = Buffer.from(String(spec.content));
  else bytes = randomBytes(Number(spec.size ?? 4096));
  state.installers.set(file, bytes);
  if (spec.throttle) {
    const chunk = Number(spec.throttle.chunk);
    const delay = Number(spec.throttle.delay_ms);
    if (!(chunk >= 1) || !(delay >= 0)) throw fault(10401, 'throttle needs chunk >= 1 and delay_ms >= 0');
    state.installerThrottles.set(file, { chunk: Math.floor(chunk), delay_ms: delay });
  } else {
    state.installerThrottles.delete(file);
  }
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const url = `${state.publicOrigin}${API}/desktop/installers/${encodeURIComponent(file)}`;
  const release = {
    version: spec.version ?? '1.0.0',
    build: spec.build ?? 1,
    notes: spec.notes ?? '',
    force: spec.force ?? false,
    tenant_id: spec.tenant_id ? String(spec.tenant_id) : null,
    assets: spec.assets ?? [{ platform, url: spec.url ?? url, sha256: spec.sha256 ?? sha256 }],
  };
  state.releases.push(release);
  return { release, installer: { file, url, sha256, size: bytes.length } };
}
