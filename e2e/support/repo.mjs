// Where the suites find what they test and keep what they capture.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where screenshots are kept (default artifacts/)
//   HARBEX_WEB_DIST       the web build to serve (default apps/web/dist)
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** The web client's production build, as the gateway and the fake service serve it. */
export const webDist = resolve(process.env.HARBEX_WEB_DIST || join(repo, 'apps/web/dist'));

export const shellBin = resolve(process.env.HARBEX_SHELL_BIN || join(repo, 'build', 'harbex-desktop'));

/** The screenshot folder, made on first use. */
export function artifactsDir() {
  const dir = process.env.HARBEX_E2E_ARTIFACTS || join(repo, 'artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

/** Throws the reason when a suite's input has not been built yet. */
export function requireBuilt({ web = false, shell = false } = {}) {
  if (web && !existsSync(join(webDist, 'index.html'))) throw new Error(`no web build at ${webDist}: run npm run build first`);
  if (shell && !existsSync(shellBin)) throw new Error(`no shell binary at ${shellBin}: build it or set HARBEX_SHELL_BIN`);
}
