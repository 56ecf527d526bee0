// The layer boundaries are the lint's: a forbidden import fails `npx eslint`, and so `make test`.
// Each case lints one line as if it stood in the named file.

import { ESLint } from 'eslint';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const eslint = new ESLint({ cwd: repo });

async function importErrors(file: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(`${source}\nexport {};\n`, { filePath: `${repo}/${file}` });
  return result.messages.filter((m) => m.ruleId === 'no-restricted-imports').map((m) => m.message);
}

// The first lint loads the configuration and the parser: slow on a busy machine.
describe('layer boundaries', { timeout: 60_000 }, () => {
  it.each<[string, string, string, RegExp]>([
    ['wide screen into mobile', 'apps/web/src/pc/pages/files/Fixture.tsx', "import { Home } from '../../../mobile/frame/Home';", /never imports the mobile one/],
    ['mobile into wide screen', 'apps/web/src/mobile/Fixture.tsx', "import { AppShell } from '../pc/AppShell';", /never imports the wide-screen one/],
    ['neutral layer into an interface', 'apps/web/src/app/files/Fixture.ts', "import { PAGES } from '../../pc/pages/registry';", /imports neither interface/],
    ['package into an application', 'packages/ui/src/Fixture.ts', "import { useFiles } from '../../../apps/web/src/app/files/useFiles';", /never imports an application/],
    ['deep into a package', 'apps/web/src/pc/Fixture.ts', "import { FolderBrowsing } from '@harbex/core/files/browsing';", /through its exports/],
    ['around the exports by path', 'apps/web/src/app/Fixture.ts', "import { http } from '../../../../packages/core/src/runtime/client';", /by its name and exports/],
  ])('refuses %s', async (_, file, source, message) => {
    const errors = await importErrors(file, source);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(message);
  });

  it.each<[string, string, string]>([
    ['a package export', 'apps/web/src/pc/Fixture.ts', "import { FolderBrowsing } from '@harbex/core/files';"],
    ['the shared style sheet', 'apps/web/src/pc/Fixture.ts', "import '@harbex/ui/styles/index.css';"],
    ['the neutral layer from an interface', 'apps/web/src/mobile/Fixture.ts', "import { useFiles } from '../app/files/useFiles';"],
    ['one package from another', 'packages/ui/src/Fixture.ts', "import { messageOf } from '@harbex/core';"],
  ])('allows %s', async (_, file, source) => {
    expect(await importErrors(file, source)).toEqual([]);
  });
});

describe('package manifests', () => {
  const packages = ['core', 'shared', 'ui'];
  const manifest = (name: string) => JSON.parse(readFileSync(`${repo}/packages/${name}/package.json`, 'utf8'));
  const sources = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? sources(join(dir, e.name)) : /\.tsx?$/.test(e.name) ? [join(dir, e.name)] : []));

  it.each(packages)('@harbex/%s declares exports and every package it imports', (name) => {
    const pkg = manifest(name);
    expect(pkg.exports['.']).toBe('./src/index.ts');
    const imported = new Set<string>();
    for (const file of sources(`${repo}/packages/${name}/src`)) {
      for (const m of readFileSync(file, 'utf8').matchAll(/from '((?:@[\w-]+\/)?[\w-]+)[^']*'/g)) imported.add(m[1]);
    }
    imported.delete(`@harbex/${name}`);
    const declared = { ...pkg.dependencies, ...pkg.peerDependencies };
    expect([...imported].filter((dep) => !(dep in declared)).sort()).toEqual([]);
  });
});
