// The realtime long poll, for hosts that cannot keep a WebSocket open.

import type { WaitPayload } from '@harbex/shared';
import type { HttpClient } from '../http';

export const EVENTS_WAIT_TIMEOUT_MS = 28000;

export class EventsApi {
  constructor(private readonly http: HttpClient) {}

  wait(after: number): Promise<WaitPayload> {
    return this.http.get('/events/wait', { after }, { timeoutMs: EVENTS_WAIT_TIMEOUT_MS });
  }
}
