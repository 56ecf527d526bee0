// Preview addresses and office sessions.

import type { HttpClient } from '../http';
import type { EntityId, OfficePreviewSession, SignedUrl } from '../types';
import { seg } from './util';

export class PreviewApi {
  constructor(private readonly http: HttpClient) {}

  /** A watermark is asked for only when wanted; without a renderer the service answers 11101. */
  url(nodeId: EntityId, query?: { watermark?: boolean }): Promise<SignedUrl> {
    return this.http.get(`/preview/url/${seg(nodeId)}`, { watermark: query?.watermark ? 'true' : undefined });
  }

  office(nodeId: EntityId): Promise<OfficePreviewSession> {
    return this.http.get(`/preview/office/${seg(nodeId)}`);
  }

  edit(nodeId: EntityId): Promise<OfficePreviewSession> {
    return this.http.get(`/office/edit/${seg(nodeId)}`);
  }

  /** `leaving`: sent while the page is being left, so the request outlives it. */
  save(nodeId: EntityId, leaving = false): Promise<{ saved: boolean }> {
    return this.http.postEmpty(`/office/edit/${seg(nodeId)}/save`, leaving ? { keepalive: true } : undefined);
  }

  heartbeat(nodeId: EntityId): Promise<{ ok: boolean }> {
    return this.http.postEmpty(`/preview/office/${seg(nodeId)}/heartbeat`);
  }
}
