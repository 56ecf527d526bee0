// When a previewed file counts as changed: a new signed address and a new read are due.

import { previewKindOf, type NodeLike } from '../format';

type Revisioned = NodeLike & { id: string; current_ver?: number; mtime?: string };

/** The node's version and change time: a saved new version changes it. */
export function nodeRevision(node: Pick<Revisioned, 'current_ver' | 'mtime'>): string {
  return `${node.current_ver ?? 0}:${node.mtime ?? ''}`;
}

/** Same file, same way of showing it, same content: the preview may stay as it is. */
export function previewKey(node: Revisioned): string {
  return `${node.id}|${previewKindOf(node)}|${nodeRevision(node)}`;
}
