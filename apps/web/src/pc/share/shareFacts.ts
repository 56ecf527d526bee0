// How the share screen names what it shows.

import type { Node } from '@harbex/core';

/** The extension without its dot, else the category, in upper case; "文件" when neither is known. */
export function extOf(node: Pick<Node, 'ext' | 'category'> | null | undefined): string {
  const ext = (node?.ext ?? '').replace(/^\./, '');
  if (ext) return ext.toUpperCase();
  if (node?.category) return node.category.toUpperCase();
  return '文件';
}

export function initialOf(name: string | null | undefined): string {
  const trimmed = (name ?? '').trim();
  return trimmed ? [...trimmed][0] : '享';
}
