// Inline rename: which part of a name is edited and which names are refused before a request.
import type { FileNode } from '../types';
import { isFile } from '../nodeRules';

export const FORBIDDEN_NAME_CHARS = ['/', '\\', ':', '*', '?', '"', '<', '>', '|'] as const;
export const NAME_EMPTY = '名称不能为空';
export const NAME_ILLEGAL = `名称不能包含${FORBIDDEN_NAME_CHARS.map((c) => ` ${c}`).join('')}`;
export const NAME_TOO_LONG = '名称不能超过 255 个字符';
export const MAX_NAME_CODE_POINTS = 255;

/** A file keeps its extension out of the field; folders and dot files edit the whole name. */
export function splitForRename(node: Pick<FileNode, 'name' | 'node_type'>): { stem: string; suffix: string } {
  const name = node.name;
  const i = name.lastIndexOf('.');
  if (!isFile(node) || i <= 0 || i === name.length - 1) return { stem: name, suffix: '' };
  return { stem: name.slice(0, i), suffix: name.slice(i) };
}

export function hasForbiddenChar(stem: string): boolean {
  return FORBIDDEN_NAME_CHARS.some((c) => stem.includes(c));
}

export type RenameCheck = { ok: true; name: string } | { ok: false; warning: string };

export function checkRename(stem: string, suffix: string): RenameCheck {
  const trimmed = stem.trim();
  if (trimmed === '') return { ok: false, warning: NAME_EMPTY };
  if (hasForbiddenChar(trimmed)) return { ok: false, warning: NAME_ILLEGAL };
  const name = trimmed + suffix;
  if ([...name].length > MAX_NAME_CODE_POINTS) return { ok: false, warning: NAME_TOO_LONG };
  return { ok: true, name };
}
