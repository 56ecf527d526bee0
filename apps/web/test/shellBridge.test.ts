// The page's typed bridge and the shell's command table describe the same 34 commands: the same
// method names, each with the same arguments in the same order and of the
// same kind. Read from the sources themselves, so that neither can drift alone.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const repo = fileURLToPath(new URL('../../..', import.meta.url));

interface TableArg {
  key: string;
  type: string;
}
const table: { method: string; args: TableArg[] }[] = JSON.parse(readFileSync(`${repo}/apps/desktop/config/commands.json`, 'utf8')).commands;

/** The members of `DesktopShell` with their parameters' names and declared types. */
function bridgeMethods(): { method: string; args: { key: string; type: string }[] }[] {
  const file = ts.createSourceFile('shell.ts', readFileSync(`${repo}/packages/core/src/shell.ts`, 'utf8'), ts.ScriptTarget.ES2022, true);
  const bridge = file.statements.find((s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === 'DesktopShell');
  if (!bridge) throw new Error('DesktopShell not found');
  return bridge.members.filter(ts.isMethodSignature).map((m) => ({
    method: m.name.getText(file),
    args: m.parameters.map((p) => ({ key: p.name.getText(file), type: p.type?.getText(file) ?? '' })),
  }));
}

// The table's argument kinds and the TypeScript types that carry them.
const KINDS: Record<string, readonly string[]> = {
  text: ['string', 'ConflictChoice', 'WindowAction', 'CloseAction'],
  bool: ['boolean'],
  paths: ['string[]'],
  RegisterBody: ['ShellRegister'],
  PasswordBody: ['ShellPasswordChange'],
};

describe('the shell bridge', () => {
  const methods = bridgeMethods();

  it('names the 34 commands of the table, each once', () => {
    expect(table).toHaveLength(34);
    expect(methods.map((m) => m.method).sort()).toEqual(table.map((c) => c.method).sort());
  });

  it.each(table.map((c) => [c.method, c] as const))('%s takes the table’s arguments', (method, command) => {
    const typed = methods.find((m) => m.method === method)!;
    expect(typed.args.map((a) => a.key)).toEqual(command.args.map((a) => a.key));
    command.args.forEach((arg, i) => expect(KINDS[arg.type] ?? [arg.type]).toContain(typed.args[i].type));
  });
});
