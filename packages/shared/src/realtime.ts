// The realtime channel's contract: envelopes, event names, payloads and timing. Events are
// notices, not data: a client re-reads its lists when one arrives.

export const WS_TYPE = { EVENT: 'event', PING: 'ping', PONG: 'pong' } as const;
export type WsType = (typeof WS_TYPE)[keyof typeof WS_TYPE];

export const WS_EVENT = {
  NODE_CREATED: 'node.created',
  NODE_UPDATED: 'node.updated',
  NODE_DELETED: 'node.deleted',
  NODE_RESTORED: 'node.restored',
  NODE_ACL_CHANGED: 'node.acl_changed',
  SYNC_CHANGED: 'sync.changed',
  SHARE_INBOX: 'share.inbox',
  NOTIFICATION: 'notification.new',
  TRASH_CHANGED: 'trash.changed',
  TASK_PROGRESS: 'task.progress',
  ORG_CHANGED: 'org.changed',
  SESSION_REVOKED: 'session.revoked',
  PACK_DONE: 'pack.done',
} as const;
export type WsEventName = (typeof WS_EVENT)[keyof typeof WS_EVENT];

/** One message of the channel; all four keys are always present. */
export interface WsEnvelope<T = Record<string, unknown>> {
  type: WsType | string;
  event: WsEventName | string;
  data: T;
  seq: number;
}

export interface WsNodeEventData {
  node_id: string;
  parent_id?: string | null;
  old_parent?: string | null;
  new_parent?: string | null;
  node_type?: number;
  name?: string;
}

export interface WsShareInboxData {
  share_id?: string;
  node_id: string;
  sender?: string;
  count?: number;
}

export interface WsPackDoneData {
  task_id: string;
  url?: string;
}

export type SessionRevokedReason = 'resigned' | 'device_revoked' | 'out_of_scope' | 'password_reset';

export interface WsSessionRevokedData {
  reason: SessionRevokedReason | string;
}

export const WS_HEARTBEAT = {
  intervalSeconds: 30,
  timeoutSeconds: 60,
  maxRetries: 5,
  retryWindowSeconds: 300,
  fallbackPollMs: 300000,
} as const;

/** The data of GET /events/wait. */
export interface WaitPayload {
  events: WsEnvelope[];
  /** The cursor cannot be served: reload everything. */
  reset: boolean;
  next: number;
}

export type RealtimeStatus = 'idle' | 'connecting' | 'open' | 'reconnecting' | 'closed';

const REFRESH_EVENTS: ReadonlySet<string> = new Set([
  WS_EVENT.NODE_CREATED,
  WS_EVENT.NODE_UPDATED,
  WS_EVENT.NODE_DELETED,
  WS_EVENT.NODE_RESTORED,
  WS_EVENT.NODE_ACL_CHANGED,
  WS_EVENT.TRASH_CHANGED,
  WS_EVENT.SHARE_INBOX,
]);

/** Events on which list views reload. */
export function isRefreshEvent(name: string): boolean {
  return REFRESH_EVENTS.has(name);
}
