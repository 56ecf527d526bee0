// How the list reads a node: files against folders, team space, and collaboration.
import { isPersonalSpaceId, NODE_TYPE } from '@harbex/shared';
import type { EntityId, Node } from '@harbex/core';
import type { FileNode } from './types';

export function isFile(node: Pick<FileNode, 'node_type'>): boolean {
  return node.node_type !== NODE_TYPE.FOLDER;
}

export function isTeamNode(node: Pick<FileNode, 'space_id'>): boolean {
  return !isPersonalSpaceId(node.space_id);
}

/**
 * In the viewer's own drive: found from a list or a link, its folder is reached from 我的文件, which
 * the service's chain of ancestors never holds (a colleague's folder starts the path itself).
 */
export function inOwnDrive(node: Pick<Node, 'space_id' | 'owner_id'>, viewerId: EntityId): boolean {
  return isPersonalSpaceId(node.space_id) && node.owner_id === viewerId;
}

/** The viewer shares this node with others, or it came to the viewer through a collaboration. */
export function hasCollab(node: FileNode): boolean {
  return (node.collaborators?.length ?? 0) > 0 || !!node.collab_by;
}

/** Part of a collaboration, its own or one of a parent folder. */
export function inCollab(node: FileNode): boolean {
  return hasCollab(node) || !!node.collab_inherited;
}
