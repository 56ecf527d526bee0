// Share links, the inbox, and the anonymous /s/ calls.

import type { ConflictStrategy, ShareAudience } from '@harbex/shared';
import type { HttpClient } from '../http';
import type {
  EntityId,
  IsoTime,
  ListData,
  Node,
  Share,
  ShareAccess,
  ShareAccessLogItem,
  ShareDownloadResult,
  ShareInboxListData,
  ShareStats,
  ShareTarget,
  ShareTokenResult,
} from '../types';
import { compact, pick, seg } from './util';

export const SHARE_TOKEN_HEADER = 'X-Share-Token';

export interface ShareCreateRequest {
  node_id: EntityId;
  perm?: number;
  expire_at?: IsoTime | null;
  password?: string | null;
  max_access?: number | null;
  allow_download?: boolean;
  internal_only?: boolean;
  watermark?: boolean;
  remark?: string;
  targets?: ShareTarget[];
}

export interface ShareUpdateRequest {
  expire_at?: IsoTime | null;
  perm?: number;
  allow_download?: boolean;
  audience?: ShareAudience;
  targets?: ShareTarget[];
  watermark?: boolean;
  remark?: string;
}

export interface ShareSaveRequest {
  target_parent_id: EntityId;
  node_id?: EntityId;
  node_ids?: EntityId[];
  conflict_strategy?: ConflictStrategy;
}

function ticketHeader(shareToken?: string | null): Record<string, string> | undefined {
  return shareToken ? { [SHARE_TOKEN_HEADER]: shareToken } : undefined;
}

export class ShareApi {
  constructor(private readonly http: HttpClient) {}

  list(query?: { page?: number; page_size?: number; status?: string }): Promise<ListData<Share>> {
    return this.http.get('/shares', pick(query, ['page', 'page_size', 'status']));
  }

  create(body: ShareCreateRequest): Promise<Share> {
    return this.http.post(
      '/shares',
      compact({
        node_id: body.node_id,
        perm: body.perm,
        expire_at: body.expire_at,
        password: body.password,
        max_access: body.max_access,
        allow_download: body.allow_download,
        internal_only: body.internal_only,
        watermark: body.watermark,
        remark: body.remark,
        targets: body.targets,
      }),
    );
  }

  update(id: EntityId, body: ShareUpdateRequest): Promise<Share> {
    return this.http.patch(
      `/shares/${seg(id)}`,
      compact({
        expire_at: body.expire_at,
        perm: body.perm,
        allow_download: body.allow_download,
        audience: body.audience,
        targets: body.targets,
        watermark: body.watermark,
        remark: body.remark,
      }),
    );
  }

  get(id: EntityId): Promise<Share> {
    return this.http.get(`/shares/${seg(id)}`);
  }

  /** Only removes it from the user's own list; the link stays valid. */
  remove(id: EntityId): Promise<null> {
    return this.http.del(`/shares/${seg(id)}`);
  }

  revoke(id: EntityId): Promise<null> {
    return this.http.postEmpty(`/shares/${seg(id)}/revoke`);
  }

  restore(id: EntityId): Promise<Share> {
    return this.http.postEmpty(`/shares/${seg(id)}/restore`);
  }

  /** `expire_at` is always sent; null means the link never expires. */
  renew(id: EntityId, body: { expire_at?: IsoTime | null }): Promise<Share> {
    return this.http.post(`/shares/${seg(id)}/renew`, { expire_at: body.expire_at ?? null });
  }

  stats(id: EntityId): Promise<ShareStats> {
    return this.http.get(`/shares/${seg(id)}/stats`);
  }

  accessLog(id: EntityId, query?: { page?: number; page_size?: number }): Promise<ListData<ShareAccessLogItem>> {
    return this.http.get(`/shares/${seg(id)}/access`, pick(query, ['page', 'page_size']));
  }

  inbox(query?: { page?: number; page_size?: number; node_id?: EntityId }): Promise<ShareInboxListData> {
    return this.http.get('/shares/inbox', pick(query, ['page', 'page_size', 'node_id']));
  }

  dismiss(shareId: EntityId): Promise<null> {
    return this.http.del(`/shares/inbox/${seg(shareId)}`);
  }

  read(shareId: EntityId): Promise<null> {
    return this.http.postEmpty(`/shares/inbox/${seg(shareId)}/read`);
  }

  readAll(): Promise<null> {
    return this.http.postEmpty('/shares/inbox/read');
  }

  // The /s/ calls are anonymous: a 401 there means no session, not an expired one, and a refresh
  // would only hide the real error (10600).

  access(token: string, shareToken?: string | null, nodeId?: EntityId): Promise<ShareAccess> {
    return this.http.get(`/s/${seg(token)}`, { node_id: nodeId }, { noAuthRetry: true, headers: ticketHeader(shareToken) });
  }

  verify(token: string, password: string): Promise<ShareTokenResult> {
    return this.http.post(`/s/${seg(token)}/verify`, { password }, { noAuthRetry: true });
  }

  download(token: string, shareToken?: string | null, nodeId?: EntityId): Promise<ShareDownloadResult> {
    return this.http.post(`/s/${seg(token)}/download`, compact({ node_id: nodeId }), {
      noAuthRetry: true,
      headers: ticketHeader(shareToken),
    });
  }

  /** Saving needs a login, so this one is rescued like any signed-in call. */
  save(token: string, body: ShareSaveRequest, shareToken?: string | null): Promise<Node> {
    return this.http.post(
      `/s/${seg(token)}/save`,
      compact({
        target_parent_id: body.target_parent_id,
        node_id: body.node_id,
        node_ids: body.node_ids,
        conflict_strategy: body.conflict_strategy,
      }),
      { headers: ticketHeader(shareToken) },
    );
  }
}
