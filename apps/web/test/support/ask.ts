// The assistant's service as the ask views' tests script it: conversations and threads held in
// memory, and every call a spy that a test can answer differently.

import { vi } from 'vitest';
import type { AiCitation, AiConversation, AiMessage, AiTurn } from '@harbex/core';
import type { AskApi } from '../../src/app/ask/useAsk';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

export const cite = (node_id: string, name: string, extra: Partial<AiCitation> = {}): AiCitation => ({ node_id, name, locator_text: '第3行', quote: '上班时间为九点', ...extra });

export const turn = (id: string, title: string, answer: string, citations: AiCitation[] = [], qid = `q-${id}`): AiTurn => ({
  conversation: { id, title },
  messages: [
    { id: qid, role: 'user', content: title },
    { id: `a-${qid}`, role: 'assistant', content: answer, grounded: citations.length > 0, citations },
  ],
});

export function fakeAskApi(conversations: AiConversation[] = [], threads: Record<string, AiMessage[]> = {}) {
  return {
    models: vi.fn(async () => ({ list: [{ id: 'm1', name: '快速问答' }, { id: 'm2', name: '', model: 'deep' }] })),
    list: vi.fn(async () => ({ list: conversations, page: 1, page_size: 20, has_more: false })),
    get: vi.fn(async (id: string) => ({ conversation: conversations.find((c) => c.id === id) ?? { id, title: id }, messages: threads[id] ?? [] })),
    create: vi.fn(async (q: string): Promise<AiTurn> => turn('c-new', q, '答')),
    ask: vi.fn(async (id: string, q: string): Promise<AiTurn> => turn(id, q, '答')),
    remove: vi.fn(async () => ({ deleted: true })),
    removeMessage: vi.fn(async () => ({ deleted: true })),
  } satisfies AskApi;
}
