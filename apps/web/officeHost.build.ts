// The editor page's script, built on its own after the web client into one classic script
// ("office-host.js" beside "office-host.html"): the gateway serves exactly these two files on the
// document origin, so the script may share no chunk with the client.
import { fileURLToPath } from 'node:url';
import { build, type Plugin } from 'vite';

const ENTRY = fileURLToPath(new URL('../../packages/core/src/office/hostPage.ts', import.meta.url));

export function officeHostScript(): Plugin {
  let outDir = '';
  return {
    name: 'harbex-office-host',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
    },
    async closeBundle() {
      await build({
        configFile: false,
        logLevel: 'warn',
        publicDir: false,
        build: {
          outDir,
          emptyOutDir: false,
          sourcemap: false,
          copyPublicDir: false,
          lib: { entry: ENTRY, formats: ['iife'], name: 'harbexOfficeHost', fileName: () => 'office-host.js' },
        },
      });
    },
  };
}
