// Files and folders.

import type { NodeSort, SortOrder } from '@harbex/shared';
import { buildUrl, type HttpClient } from '../http';
import type {
  Ancestor,
  ChildrenData,
  CollaboratorListData,
  EntityId,
  IMCardResult,
  ListData,
  NameConflictHit,
  Node,
  NodeLock,
  Task,
  UrgeCandidate,
  UrgeItem,
  UserTag,
  Version,
} from '../types';
import { compact, listOf, pick, seg } from './util';

export interface ChildrenQuery {
  page?: number;
  page_size?: number;
  sort?: string;
  order?: string;
  node_type?: number;
  category?: string;
}

export interface PageQuery {
  page?: number;
  page_size?: number;
}

export type OfficeKind = 'word' | 'cell' | 'slide';
export type OfficeTemplate = 'blank' | 'weekly' | 'minutes';

export interface CopyRequest {
  target_parent_id: EntityId;
  name?: string;
  deep?: boolean;
}

export interface BatchRequest {
  op: 'move' | 'delete' | 'copy';
  node_ids: EntityId[];
  target_parent_id?: EntityId;
}

export interface UrgeRequest {
  note: string;
  deadline: string | null;
  recipients: EntityId[];
}

export class NodeApi {
  constructor(private readonly http: HttpClient) {}

  children(parentId: EntityId, query?: ChildrenQuery): Promise<ChildrenData> {
    return this.http.get(
      `/nodes/${seg(parentId)}/children`,
      pick(query, ['page', 'page_size', 'sort', 'order', 'node_type', 'category']),
    );
  }

  /** A node the user may not see answers 10404. */
  get(id: EntityId): Promise<Node> {
    return this.http.get(`/nodes/${seg(id)}`);
  }

  /** Names trimmed, blanks and repeats dropped; nothing left means no request at all. */
  async nameConflicts(parentId: EntityId, names: readonly string[]): Promise<NameConflictHit[]> {
    const unique: string[] = [];
    for (const raw of names) {
      const name = raw.trim();
      if (name && !unique.includes(name)) unique.push(name);
    }
    if (unique.length === 0) return [];
    return listOf(await this.http.post('/nodes/conflicts', { parent_id: parentId, names: unique }));
  }

  createFolder(parentId: EntityId, name: string): Promise<Node> {
    return this.http.post('/nodes', { parent_id: parentId, name });
  }

  createOffice(parentId: EntityId, name: string, kind: OfficeKind, template: OfficeTemplate): Promise<Node> {
    return this.http.post('/nodes/office', { parent_id: parentId, name, kind, template });
  }

  rename(id: EntityId, name: string): Promise<Node> {
    return this.http.post(`/nodes/${seg(id)}/rename`, { name });
  }

  move(id: EntityId, targetParentId: EntityId): Promise<Node> {
    return this.http.post(`/nodes/${seg(id)}/move`, { target_parent_id: targetParentId });
  }

  trash(id: EntityId): Promise<null> {
    return this.http.del(`/nodes/${seg(id)}`);
  }

  restore(id: EntityId): Promise<null> {
    return this.http.post(`/nodes/${seg(id)}/restore`, {});
  }

  star(id: EntityId, starred: boolean): Promise<null> {
    return this.http.post(`/nodes/${seg(id)}/star`, { starred });
  }

  starred(query?: { limit?: number }): Promise<ListData<Node>> {
    return this.http.get('/starred', pick(query, ['limit']));
  }

  versions(id: EntityId, query?: PageQuery): Promise<ListData<Version>> {
    return this.http.get(`/nodes/${seg(id)}/versions`, pick(query, ['page', 'page_size']));
  }

  restoreVersion(id: EntityId, no: number): Promise<Node> {
    return this.http.post(`/nodes/${seg(id)}/versions/${seg(no)}/restore`, {});
  }

  async ancestors(id: EntityId): Promise<Ancestor[]> {
    return listOf(await this.http.get(`/nodes/${seg(id)}/ancestors`));
  }

  setTags(id: EntityId, tags: readonly string[], colors?: Readonly<Record<string, string>>): Promise<Node> {
    return this.http.post(`/nodes/${seg(id)}/tags`, compact({ tags, colors }));
  }

  async listMyTags(): Promise<UserTag[]> {
    return listOf(await this.http.get('/me/tags'));
  }

  deleteMyTag(name: string): Promise<null> {
    return this.http.del('/me/tags', undefined, { query: { name } });
  }

  createMyTag(name: string, color?: string): Promise<UserTag> {
    return this.http.post('/me/tags', compact({ name, color }));
  }

  async nodesByTag(tag: string): Promise<Node[]> {
    return listOf(await this.http.get('/me/tag-nodes', { tag }));
  }

  collab(query?: { limit?: number }): Promise<ListData<Node>> {
    return this.http.get('/collab', pick(query, ['limit']));
  }

  async collaborators(id: EntityId): Promise<CollaboratorListData> {
    const data = (await this.http.get<Partial<CollaboratorListData> | null>(`/nodes/${seg(id)}/collaborators`)) ?? {};
    return {
      list: Array.isArray(data.list) ? data.list : [],
      inherited: Array.isArray(data.inherited) ? data.inherited : [],
      inherited_from: data.inherited_from ?? null,
    };
  }

  /** Sending a person again changes their permission, never adds them twice. */
  addCollaborators(id: EntityId, req: { user_ids: EntityId[]; perm: number }): Promise<CollaboratorListData | null> {
    return this.http.post(`/nodes/${seg(id)}/collaborators`, { user_ids: req.user_ids, perm: req.perm });
  }

  removeCollaborator(id: EntityId, uid: EntityId): Promise<null> {
    return this.http.del(`/nodes/${seg(id)}/collaborators/${seg(uid)}`);
  }

  sendIMCard(id: EntityId, req: { users?: string[]; groups?: string[] }): Promise<IMCardResult> {
    return this.http.post(`/nodes/${seg(id)}/im-card`, compact({ users: req.users, groups: req.groups }));
  }

  copy(id: EntityId, req: CopyRequest): Promise<Task> {
    return this.http.post(
      `/nodes/${seg(id)}/copy`,
      compact({ target_parent_id: req.target_parent_id, name: req.name, deep: req.deep }),
    );
  }

  /** All items or none take effect. */
  batch(req: BatchRequest): Promise<Task> {
    return this.http.post(
      '/nodes/batch',
      compact({ op: req.op, node_ids: req.node_ids, target_parent_id: req.target_parent_id }),
    );
  }

  /** Built, never requested: it redirects to file bytes, for the browser to open. */
  versionDownloadUrl(id: EntityId, no: number): string {
    return buildUrl(this.http.baseUrl, `/nodes/${seg(id)}/versions/${seg(no)}/download`);
  }

  versionSignedUrl(id: EntityId, no: number): Promise<{ url?: string }> {
    return this.http.get(`/nodes/${seg(id)}/versions/${seg(no)}/download`, { url: 1 });
  }

  follow(id: EntityId, on: boolean): Promise<null> {
    return this.http.put(`/nodes/${seg(id)}/follow`, { follow: on });
  }

  follows(): Promise<{ list: Node[]; total: number }> {
    return this.http.get('/follows');
  }

  setClassification(id: EntityId, classification: number, reason: string, applyToChildren: boolean): Promise<Node> {
    return this.http.patch(`/nodes/${seg(id)}/classification`, {
      classification,
      reason,
      apply_to_children: applyToChildren,
    });
  }

  setEditMode(id: EntityId, mode: 'collab' | 'exclusive'): Promise<null> {
    return this.http.post(`/nodes/${seg(id)}/edit-mode`, { mode });
  }

  lock(id: EntityId): Promise<NodeLock> {
    return this.http.post(`/nodes/${seg(id)}/lock`, {});
  }

  unlock(id: EntityId): Promise<null> {
    return this.http.del(`/nodes/${seg(id)}/lock`);
  }

  lockBeat(id: EntityId): Promise<null> {
    return this.http.post(`/nodes/${seg(id)}/lock/heartbeat`, {});
  }

  createUrge(id: EntityId, body: UrgeRequest): Promise<unknown> {
    return this.http.post(`/nodes/${seg(id)}/urges`, {
      note: body.note,
      deadline: body.deadline,
      recipients: body.recipients,
    });
  }

  urgeCandidates(id: EntityId): Promise<{ list: UrgeCandidate[] }> {
    return this.http.get(`/nodes/${seg(id)}/urge-candidates`);
  }

  urges(role: 'sent' | 'received', status: string = 'open'): Promise<{ list: UrgeItem[] }> {
    return this.http.get('/urges', { role, status });
  }

  urgeAct(id: EntityId, action: 'done' | 'close' | 'cancel'): Promise<null> {
    return this.http.post(`/urges/${seg(id)}/${seg(action)}`, {});
  }
}

/** The service's largest page. */
const ALL_CHILDREN_PAGE = 200;

/**
 * Gathers a folder page by page until the service says there is no more or `max` nodes are in
 * hand; the last page is kept whole.
 */
export async function listAllChildren(
  api: Pick<NodeApi, 'children'>,
  parentId: EntityId,
  options: { max?: number; query?: Omit<ChildrenQuery, 'page' | 'page_size'> } = {},
): Promise<Node[]> {
  const max = options.max ?? 2000;
  const nodes: Node[] = [];
  for (let page = 1; ; page++) {
    const data = await api.children(parentId, { ...options.query, page, page_size: ALL_CHILDREN_PAGE });
    const list = Array.isArray(data?.list) ? data.list : [];
    nodes.push(...list);
    if (!data?.has_more || list.length === 0 || nodes.length >= max) return nodes;
  }
}

const NAME_COLLATOR = new Intl.Collator('zh-CN', { numeric: true, sensitivity: 'base' });

function timeOf(iso: string | undefined): number {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(t) ? 0 : t;
}

/** Folders before files (except by type); the service sorts by the field alone. */
export function sortNodesForDisplay<T extends Pick<Node, 'name' | 'node_type' | 'size' | 'mtime' | 'category'>>(
  nodes: readonly T[],
  sort: NodeSort,
  order: SortOrder,
): T[] {
  const sign = order === 'desc' ? -1 : 1;
  const isFolder = (n: T) => n.node_type === 1;
  const byName = (a: T, b: T) => NAME_COLLATOR.compare(a.name ?? '', b.name ?? '');
  const compare = (a: T, b: T): number => {
    if (sort === 'type') {
      const ka = isFolder(a) ? '' : (a.category ?? 'other');
      const kb = isFolder(b) ? '' : (b.category ?? 'other');
      const byKey = ka < kb ? -1 : ka > kb ? 1 : 0;
      return sign * (byKey || byName(a, b));
    }
    if (isFolder(a) !== isFolder(b)) return isFolder(a) ? -1 : 1;
    if (sort === 'size') return sign * ((a.size ?? 0) - (b.size ?? 0));
    if (sort === 'mtime') return sign * (timeOf(a.mtime) - timeOf(b.mtime));
    return sign * byName(a, b);
  };
  return [...nodes].sort(compare);
}
