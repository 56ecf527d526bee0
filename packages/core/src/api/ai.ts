// The knowledge-base assistant.

import type { HttpClient } from '../http';
import type { AiConversation, AiMessage, AiModel, AiScope, AiTurn, EntityId } from '../types';
import { seg } from './util';

/** Answers are composed by a model; the client waits longer than for ordinary calls. */
export const AI_TIMEOUT_MS = 115000;

export interface AiConversationPage {
  list: AiConversation[];
  page: number;
  page_size: number;
  has_more: boolean;
}

function question(q: string, scope: AiScope, modelId?: string | null) {
  return modelId ? { question: q, scope, model_id: modelId } : { question: q, scope };
}

export function createAiApi(http: HttpClient) {
  return {
    models: (): Promise<{ list: AiModel[] }> => http.get('/ai/models'),
    list: (page: number = 1): Promise<AiConversationPage> => http.get('/ai/conversations', { page, page_size: 20 }),
    get: (id: EntityId): Promise<{ conversation: AiConversation; messages: AiMessage[] }> =>
      http.get(`/ai/conversations/${seg(id)}`),
    create: (q: string, scope: AiScope, modelId?: string | null): Promise<AiTurn> =>
      http.post('/ai/conversations', question(q, scope, modelId), { timeoutMs: AI_TIMEOUT_MS }),
    ask: (id: EntityId, q: string, scope: AiScope, modelId?: string | null): Promise<AiTurn> =>
      http.post(`/ai/conversations/${seg(id)}/messages`, question(q, scope, modelId), { timeoutMs: AI_TIMEOUT_MS }),
    remove: (id: EntityId): Promise<{ deleted: boolean }> => http.del(`/ai/conversations/${seg(id)}`),
    removeMessage: (convId: EntityId, messageId: EntityId): Promise<{ deleted: boolean }> =>
      http.del(`/ai/conversations/${seg(convId)}/messages/${seg(messageId)}`),
  };
}

export type AiApi = ReturnType<typeof createAiApi>;
