// The browsing state behind every folder view: path, listing, paging, sort, the folder's rights
// and collaboration, the listing cache and the local edits after the user's own actions. It is a
// small store (subscribe + snapshot) so that every asynchronous step can read the state as it is
// now, not as a render saw it. Two guards decide which reply may write: the sequence number
// (bumped by refreshes and navigation, not by paging) and the current-folder reference, written
// synchronously at every navigation before any request leaves.

import type { NodeSort, SortOrder } from '@harbex/shared';
import { isUnreachable, messageOf } from '../http';
import { sameData } from '../sameData';
import { sortNodesForDisplay, type ChildrenQuery } from '../api/node';
import type { Ancestor, ChildrenData, EntityId, Node } from '../types';
import {
  collabOf,
  defaultOrderOf,
  isPersonalRoot,
  LISTING_PAGE_SIZE,
  ListingCache,
  listingKey,
  LOAD_FAILED,
  locatedPath,
  OWNER_PERM,
  PERM_PENDING,
  ROOT_LABEL,
  type BreadcrumbItem,
  type FolderCollab,
} from './listing';

/** Said over a listing kept on screen because its refresh could not reach the service. */
export const KEPT_LISTING_NOTICE = '无法连接云盘服务，显示的是上次打开时的内容';

export interface BrowsingApi {
  children(parentId: EntityId, query?: ChildrenQuery): Promise<ChildrenData>;
  get(id: EntityId): Promise<Node>;
  ancestors(id: EntityId): Promise<Ancestor[]>;
}

export interface BrowsingSnapshot {
  folderId: EntityId;
  folderPerm: number;
  folderCollab: FolderCollab | null;
  path: readonly BreadcrumbItem[];
  /** Display order; empty while the listed folder is not the one on screen. */
  nodes: readonly Node[];
  loading: boolean;
  error: string | null;
  /** The rows shown are the last listing: its refresh could not reach the service. */
  notice: string | null;
  hasMore: boolean;
  sort: NodeSort;
  order: SortOrder;
}

interface CacheEntry {
  nodes: Node[];
  perm: number;
  collab: FolderCollab | null;
}

interface State {
  path: BreadcrumbItem[];
  nodes: Node[];
  loaded: EntityId | null;
  perm: number;
  collab: FolderCollab | null;
  loading: boolean;
  error: string | null;
  kept: boolean;
  hasMore: boolean;
  page: number;
  sort: NodeSort;
  order: SortOrder;
}

export interface BrowsingOptions {
  rootId: EntityId;
  api: BrowsingApi;
  defaultSort?: NodeSort;
  cacheCapacity?: number;
}

function folderOfPath(path: readonly BreadcrumbItem[], rootId: EntityId): EntityId {
  return path.length ? path[path.length - 1].id : rootId;
}

export class FolderBrowsing {
  private readonly api: BrowsingApi;
  private readonly rootId: EntityId;
  private readonly cache: ListingCache<CacheEntry>;
  private readonly listeners = new Set<() => void>();
  private state: State;
  private snapshot: BrowsingSnapshot;
  private seq = 0;
  private current: EntityId;
  private sortTouched = false;
  /** The folder whose listing (fetched or cached) is the one on screen. */
  private listed: EntityId | null = null;
  /** The last listing of the folder on screen failed for the connection. */
  private cut = false;

  constructor(options: BrowsingOptions) {
    this.api = options.api;
    this.rootId = options.rootId;
    this.cache = new ListingCache<CacheEntry>(options.cacheCapacity);
    const sort = options.defaultSort ?? 'name';
    this.current = options.rootId;
    this.state = {
      path: [{ id: options.rootId, name: ROOT_LABEL }],
      nodes: [],
      loaded: null,
      perm: OWNER_PERM,
      collab: null,
      loading: false,
      error: null,
      kept: false,
      hasMore: false,
      page: 1,
      sort,
      order: defaultOrderOf(sort),
    };
    this.snapshot = this.derive();
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly getSnapshot = (): BrowsingSnapshot => this.snapshot;

  /** The cache's keys in their eviction order, for tests and diagnostics. */
  cachedKeys(): string[] {
    return this.cache.keys();
  }

  /** The last display order, reused while the nodes and the order stay the same. */
  private sorted: { from: Node[]; sort: NodeSort; order: SortOrder; nodes: Node[] } | null = null;

  private displayOrder(s: State): Node[] {
    const last = this.sorted;
    if (last && last.from === s.nodes && last.sort === s.sort && last.order === s.order) return last.nodes;
    const nodes = sortNodesForDisplay(s.nodes, s.sort, s.order);
    this.sorted = { from: s.nodes, sort: s.sort, order: s.order, nodes };
    return nodes;
  }

  private derive(): BrowsingSnapshot {
    const s = this.state;
    const folderId = folderOfPath(s.path, this.rootId);
    const here = s.loaded === folderId;
    return {
      folderId,
      folderPerm: s.perm,
      folderCollab: s.collab,
      path: s.path,
      nodes: here ? this.displayOrder(s) : [],
      loading: !here || s.loading,
      error: here ? s.error : null,
      notice: here && s.kept ? KEPT_LISTING_NOTICE : null,
      hasMore: s.hasMore,
      sort: s.sort,
      order: s.order,
    };
  }

  /**
   * Applies what differs from the state held: a value equal to the held one (a refresh whose
   * listing did not change) keeps the held one, and a patch that changes nothing tells nobody,
   * so a folder refreshed by every realtime event draws only when its listing changes.
   */
  private set(patch: Partial<State>): void {
    const next: State = { ...this.state };
    let changed = false;
    for (const key of Object.keys(patch) as (keyof State)[]) {
      if (sameData(patch[key], next[key])) continue;
      Object.assign(next, { [key]: patch[key] });
      changed = true;
    }
    if (!changed) return;
    this.state = next;
    this.snapshot = this.derive();
    for (const listener of [...this.listeners]) listener();
  }

  private key(folder: EntityId): string {
    return listingKey(folder, this.state.sort, this.state.order);
  }

  private isCurrent(seq: number, folder: EntityId): boolean {
    return seq === this.seq && this.current === folder;
  }

  // ---- sort ----

  setSort(sort: NodeSort): void {
    this.sortTouched = true;
    this.applySort(sort, defaultOrderOf(sort));
  }

  toggleOrder(): void {
    this.sortTouched = true;
    this.applySort(this.state.sort, this.state.order === 'asc' ? 'desc' : 'asc');
  }

  /** Late preferences never override the user's own choice. */
  applyDefaultSort(sort: NodeSort | null | undefined): void {
    if (!sort || this.sortTouched) return;
    this.applySort(sort, defaultOrderOf(sort));
  }

  private applySort(sort: NodeSort, order: SortOrder): void {
    if (sort === this.state.sort && order === this.state.order) return;
    this.set({ sort, order });
    void this.refresh();
  }

  // ---- loading ----

  /** Reloads the folder on screen now, whenever the call was set up. */
  async refresh(): Promise<void> {
    const seq = ++this.seq;
    const folder = this.current;
    const { sort, order } = this.state;
    const key = listingKey(folder, sort, order);
    const hit = this.cache.get(key);
    if (hit) {
      this.listed = folder;
      this.set({ nodes: hit.nodes, perm: hit.perm, collab: hit.collab, loaded: folder });
    }
    this.set({ loading: true, error: null });
    try {
      let data: ChildrenData;
      try {
        data = await this.api.children(folder, { page: 1, page_size: LISTING_PAGE_SIZE, sort, order });
      } catch (error) {
        if (!this.isCurrent(seq, folder)) return;
        this.cut = isUnreachable(error);
        // Without a connection the listing already on screen stays readable, saying so; it loads
        // again when the connection is back (`reloadIfCut`). A service that answered with an
        // error has no older listing to offer: its error is shown.
        if (this.cut && this.listed === folder && this.state.loaded === folder) {
          this.set({ kept: true });
          return;
        }
        this.listed = null;
        this.set({ error: messageOf(error) || LOAD_FAILED, kept: false, nodes: [], hasMore: false, loaded: folder });
        return;
      }
      if (!this.isCurrent(seq, folder)) return;
      this.cut = false;
      this.listed = folder;
      const nodes = Array.isArray(data?.list) ? [...data.list] : [];
      this.set({ nodes, loaded: folder, kept: false, page: 1, hasMore: !!data?.has_more });
      const { perm, collab } = await this.rightsOf(folder, data);
      if (!this.isCurrent(seq, folder)) return;
      this.set({ perm, collab });
      this.cache.set(key, { nodes, perm, collab });
    } finally {
      if (this.isCurrent(seq, folder)) this.set({ loading: false });
    }
  }

  private async rightsOf(folder: EntityId, data: ChildrenData): Promise<{ perm: number; collab: FolderCollab | null }> {
    if (isPersonalRoot(folder)) return { perm: OWNER_PERM, collab: null };
    if (data?.folder && typeof data.folder.perm === 'number') return { perm: data.folder.perm, collab: collabOf(data.folder) };
    try {
      const node = await this.api.get(folder);
      return { perm: typeof node?.perm === 'number' ? node.perm : 0, collab: collabOf(node) };
    } catch {
      // No rights known: nothing is offered, and the listing itself did work.
      return { perm: 0, collab: null };
    }
  }

  async loadMore(): Promise<void> {
    const s = this.state;
    if (!s.hasMore || s.loading) return;
    const seq = this.seq;
    const folder = this.current;
    const page = s.page + 1;
    const { sort, order } = s;
    this.set({ loading: true });
    try {
      const data = await this.api.children(folder, { page, page_size: LISTING_PAGE_SIZE, sort, order });
      if (!this.isCurrent(seq, folder)) return;
      const seen = new Set(this.state.nodes.map((n) => n.id));
      const extra = (Array.isArray(data?.list) ? data.list : []).filter((n) => !seen.has(n.id));
      const nodes = [...this.state.nodes, ...extra];
      this.set({ page, hasMore: !!data?.has_more, nodes });
      this.cache.set(listingKey(folder, sort, order), { nodes, perm: this.state.perm, collab: this.state.collab });
    } catch (error) {
      if (!this.isCurrent(seq, folder)) return;
      this.cut = isUnreachable(error);
      this.set({ error: messageOf(error) || LOAD_FAILED });
    } finally {
      if (seq === this.seq) this.set({ loading: false });
    }
  }

  /** The connection is back: a folder whose listing failed for it loads again. */
  reloadIfCut(): void {
    if (!this.cut) return;
    this.cut = false;
    void this.refresh();
  }

  // ---- navigation ----

  /** Shows what is known of a folder before its listing arrives, and nothing of the previous one. */
  private paintCached(folder: EntityId): void {
    this.current = folder;
    this.seq++;
    this.cut = false;
    const hit = this.cache.get(this.key(folder));
    this.listed = hit ? folder : null;
    if (hit) {
      this.set({ nodes: hit.nodes, perm: hit.perm, collab: hit.collab, loaded: folder, error: null, kept: false, hasMore: false });
    } else {
      this.set({ nodes: [], loaded: folder, hasMore: false, perm: PERM_PENDING, collab: null, loading: true, error: null, kept: false });
    }
  }

  private moveTo(path: BreadcrumbItem[]): void {
    const folder = folderOfPath(path, this.rootId);
    const changed = folder !== folderOfPath(this.state.path, this.rootId);
    this.set({ path });
    if (changed) void this.refresh();
  }

  goto(id: EntityId): void {
    const at = this.state.path.findIndex((p) => p.id === id);
    if (at < 0) return;
    // The folder on screen again: a listing on its way must not be dropped with nothing after it.
    if (id !== this.current) this.paintCached(id);
    this.moveTo(this.state.path.slice(0, at + 1));
  }

  enterRoot(id: EntityId, name: string): void {
    const same = this.current === id;
    this.current = id;
    const path = [{ id, name }];
    if (same) {
      this.set({ path });
      // The path did not change, so nothing else reloads; choosing the root again must.
      void this.refresh();
      return;
    }
    this.paintCached(id);
    this.moveTo(path);
  }

  openInto(node: Pick<Node, 'id' | 'name' | 'node_type'>): void {
    if (node.node_type !== 1) return;
    const at = this.state.path.findIndex((p) => p.id === node.id);
    if (node.id !== this.current) this.paintCached(node.id);
    this.moveTo(at >= 0 ? this.state.path.slice(0, at + 1) : [...this.state.path, { id: node.id, name: node.name }]);
  }

  up(): void {
    const path = this.state.path;
    if (path.length <= 1) return;
    const next = path.slice(0, -1);
    this.paintCached(next[next.length - 1].id);
    this.moveTo(next);
  }

  /** Jumps to the folder holding a node; the chain comes from the service (it may be a space). */
  async locate(node: Pick<Node, 'id' | 'name' | 'node_type'>, withPersonalRoot: boolean = false): Promise<void> {
    const chain = await this.api.ancestors(node.id);
    const path = locatedPath(chain, node, this.rootId, withPersonalRoot);
    const folder = folderOfPath(path, this.rootId);
    if (folder !== this.current) this.paintCached(folder);
    this.moveTo(path);
  }

  // ---- local edits ----

  private edit(nodes: Node[]): void {
    this.set({ nodes });
    // Rights still pending would be written as -1 and later painted as known.
    if (this.state.perm === PERM_PENDING || this.state.loaded !== this.current) return;
    this.cache.set(this.key(this.current), { nodes, perm: this.state.perm, collab: this.state.collab });
  }

  removeNodes(ids: Iterable<EntityId>): void {
    const gone = new Set(ids);
    this.edit(this.state.nodes.filter((n) => !gone.has(n.id)));
  }

  addNode(node: Node): void {
    if (this.state.nodes.some((n) => n.id === node.id)) return;
    this.edit([...this.state.nodes, node]);
  }

  replaceNode(node: Node): void {
    this.edit(this.state.nodes.map((n) => (n.id === node.id ? node : n)));
  }

  clearEditing(id: EntityId): void {
    this.edit(
      this.state.nodes.map((n) => {
        if (n.id !== id || !n.editing) return n;
        const rest = { ...n };
        delete rest.editing;
        return rest;
      }),
    );
  }
}
