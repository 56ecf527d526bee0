// How the list reads a node: files against folders, team space, and collaboration.
import { isPersonalSpaceId, NODE_TYPE } from '@harbex/shared';
import type { FileNode } from './types';

export function isFile(node: Pick<FileNode, 'node_type'>): boolean {
  return node.node_type !== NODE_TYPE.FOLDER;
}

export function isTeamNode(node: Pick<FileNode, 'space_id'>): boolean {
  return !isPersonalSpaceId(node.space_id);
}

/** The viewer shares this node with others, or it came to the viewer through a collaboration. */
export function hasCollab(node: FileNode): boolean {
  return (node.collaborators?.length ?? 0) > 0 || !!node.collab_by;
}

/** Part of a collaboration, its own or one of a parent folder. */
export function inCollab(node: FileNode): boolean {
  return hasCollab(node) || !!node.collab_inherited;
}
