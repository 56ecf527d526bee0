// Pure pieces of folder browsing: the listing cache, the default order of a sort, a folder's
// collaboration as the list header shows it, and the path that leads to a located node.

import { PERM, type NodeSort, type SortOrder } from '@harbex/shared';
import type { Ancestor, EntityId } from '../types';

export const PERSONAL_ROOT_ID = '0';
export const ROOT_LABEL = '我的文件';
export const OWNER_PERM = PERM.VIEW | PERM.COMMENT | PERM.DOWNLOAD | PERM.EDIT | PERM.MANAGE;
/** The permission of a folder whose rights have not arrived yet. */
export const PERM_PENDING = -1;
export const LISTING_PAGE_SIZE = 200;
export const LISTING_CACHE_CAPACITY = 30;
export const LOAD_FAILED = '加载失败';

export interface BreadcrumbItem {
  id: EntityId;
  name: string;
}

export interface FolderCollab {
  collaborators: string[];
  collab_by?: string;
  collab_inherited: boolean;
}

/** Largest and newest first: ascending size or time looks as if the click did nothing. */
export function defaultOrderOf(sort: NodeSort): SortOrder {
  return sort === 'size' || sort === 'mtime' ? 'desc' : 'asc';
}

export function isPersonalRoot(id: EntityId): boolean {
  return id === PERSONAL_ROOT_ID || id === '';
}

export function listingKey(folderId: EntityId, sort: NodeSort, order: SortOrder): string {
  return `${folderId}|${sort}|${order}`;
}

/**
 * Insertion-ordered with a fixed capacity. Storing to a present key keeps its place, so the
 * oldest first insertion goes first, whatever was used last.
 */
export class ListingCache<V> {
  private readonly entries = new Map<string, V>();

  constructor(readonly capacity: number = LISTING_CACHE_CAPACITY) {}

  get(key: string): V | undefined {
    return this.entries.get(key);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  set(key: string, value: V): void {
    this.entries.set(key, value);
    while (this.entries.size > this.capacity) {
      const first = this.entries.keys().next();
      if (first.done) break;
      this.entries.delete(first.value);
    }
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }
}

interface CollabRecord {
  collaborators?: readonly string[] | null;
  collab_by?: string | null;
  collab_inherited?: boolean | null;
}

export function collabOf(record: CollabRecord | null | undefined): FolderCollab | null {
  if (!record) return null;
  const names = (record.collaborators ?? []).map((n) => (typeof n === 'string' ? n.trim() : '')).filter((n) => n !== '');
  const by = typeof record.collab_by === 'string' ? record.collab_by.trim() : '';
  if (names.length === 0 && by === '') return null;
  const collab: FolderCollab = { collaborators: names, collab_inherited: record.collab_inherited === true };
  if (by !== '') collab.collab_by = by;
  return collab;
}

/**
 * The path to a node found in a flat list. The service's chain runs from the top level down and
 * never holds the personal root, which has no node. A file stops at its folder; a folder opens.
 */
export function locatedPath(
  chain: readonly Ancestor[],
  node: { id: EntityId; name: string; node_type: number },
  rootId: EntityId,
  withPersonalRoot: boolean = false,
): BreadcrumbItem[] {
  let base: BreadcrumbItem[] = chain.map((a) => ({ id: String(a.id), name: a.name }));
  if (base.length === 0) base = [{ id: rootId, name: ROOT_LABEL }];
  else if (withPersonalRoot && base[0].id !== rootId) base = [{ id: rootId, name: ROOT_LABEL }, ...base];
  const last = base[base.length - 1];
  if (node.node_type !== 1 || last.id === node.id) return base;
  return [...base, { id: node.id, name: node.name }];
}
