// The assistant's conversations: the model and scope choice, the list of conversations, the open
// thread, asking (one question at a time), resending, and deleting turns and conversations.
//
// A reply is applied only to the thread it was asked in: when the user opened another
// conversation or started a new one while waiting, the late reply updates the conversation list
// alone. An open that fails, or that a newer open or "新对话" overtook, leaves the thread as it was.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { aiApi, messageOf, type AiConversation, type AiMessage, type AiModel, type AiTurn, type EntityId } from '@harbex/core';
import { useLatest, type ToastKind } from '@harbex/ui';
import { ALL_SCOPES, scopeParam, type AskScopeId } from './askScopes';
import { useTyping } from './useTyping';

export type AskApi = Pick<typeof aiApi, 'models' | 'list' | 'get' | 'create' | 'ask' | 'remove' | 'removeMessage'>;

export const LOCAL_PREFIX = 'local-';
export const isLocalId = (id: EntityId) => id.startsWith(LOCAL_PREFIX);

export interface AskOptions {
  onToast: (text: string, kind: ToastKind) => void;
  api?: AskApi;
  /** The clock of local ids; the page's own by default. */
  now?: () => number;
}

/** The thread after a turn arrived: a new conversation's turn is the whole thread. */
function placeTurn(messages: readonly AiMessage[], localId: string, turn: AiTurn, created: boolean): AiMessage[] {
  if (created) return turn.messages;
  const at = messages.findIndex((m) => m.id === localId);
  if (at < 0) return [...messages.filter((m) => m.id !== localId), ...turn.messages];
  return [...messages.slice(0, at), ...turn.messages, ...messages.slice(at + 1)];
}

function placeFailure(messages: readonly AiMessage[], localId: string, text: string): AiMessage[] {
  const failed: AiMessage = { id: `${LOCAL_PREFIX}fail-${localId}`, role: 'assistant', content: text, failed: true };
  const at = messages.findIndex((m) => m.id === localId);
  if (at < 0) return [...messages, failed];
  return [...messages.slice(0, at + 1), failed, ...messages.slice(at + 1)];
}

/** The question and the answer directly after it. */
function withoutTurn(messages: readonly AiMessage[], questionId: EntityId): AiMessage[] {
  const at = messages.findIndex((m) => m.id === questionId);
  if (at < 0) return [...messages];
  const count = messages[at + 1]?.role === 'assistant' ? 2 : 1;
  return [...messages.slice(0, at), ...messages.slice(at + count)];
}

function toTop(list: readonly AiConversation[], conversation: AiConversation): AiConversation[] {
  return [conversation, ...list.filter((c) => c.id !== conversation.id)];
}

export function useAsk({ onToast, api = aiApi, now = Date.now }: AskOptions) {
  const latest = useLatest({ api, onToast, now });
  const [models, setModels] = useState<AiModel[]>([]);
  const [modelId, setModelId] = useState<string | null>(null);
  const [conversations, setConversations] = useState<AiConversation[]>([]);
  const [currentId, setCurrentId] = useState<EntityId>('');
  const [messages, setMessages] = useState<AiMessage[]>([]);
  const [draft, setDraft] = useState('');
  const [scopes, setScopes] = useState<ReadonlySet<AskScopeId>>(ALL_SCOPES);
  const [asking, setAsking] = useState(false);
  const [opening, setOpening] = useState(false);
  const { typing, start: startTyping, stop: stopTyping } = useTyping();
  const busy = asking || opening;
  // Which thread is on screen: every open and every "新对话" makes a new one.
  const thread = useRef(0);
  const openSeq = useRef(0);
  const autoOpenSuppressed = useRef(false);
  const state = useLatest({ busy, currentId, messages, draft, scopes, modelId });

  const open = useCallback(
    async (id: EntityId) => {
      const mine = ++openSeq.current;
      stopTyping();
      setOpening(true);
      try {
        const data = await latest.current.api.get(id);
        if (mine !== openSeq.current) return;
        thread.current += 1;
        setCurrentId(data.conversation?.id ?? id);
        setMessages(data.messages ?? []);
      } catch (error) {
        if (mine === openSeq.current) latest.current.onToast(messageOf(error), 'err');
      } finally {
        if (mine === openSeq.current) setOpening(false);
      }
    },
    [latest, stopTyping],
  );

  useEffect(() => {
    let live = true;
    void latest.current.api.models().then(
      (reply) => {
        if (!live) return;
        const list = reply?.list ?? [];
        setModels(list);
        setModelId((chosen) => (chosen && list.some((m) => m.id === chosen) ? chosen : (list[0]?.id ?? null)));
      },
      () => live && setModels([]),
    );
    void latest.current.api.list(1).then(
      (reply) => {
        if (!live) return;
        const list = reply?.list ?? [];
        setConversations(list);
        const s = state.current;
        if (list.length > 0 && !s.currentId && s.messages.length === 0 && !autoOpenSuppressed.current) {
          autoOpenSuppressed.current = true;
          void open(list[0].id);
        }
      },
      () => live && setConversations([]),
    );
    return () => {
      live = false;
    };
  }, [latest, state, open]);

  const startNew = useCallback(() => {
    autoOpenSuppressed.current = true;
    openSeq.current += 1;
    thread.current += 1;
    setOpening(false);
    stopTyping();
    setCurrentId('');
    setMessages([]);
  }, [stopTyping]);

  const submit = useCallback(
    async (question: string, { keepDraft = false, replaceId }: { keepDraft?: boolean; replaceId?: EntityId } = {}) => {
      const text = question.trim();
      const s = state.current;
      const { api, onToast } = latest.current;
      if (!text || s.busy) return;
      if (s.scopes.size === 0) {
        onToast('请选择范围', 'warn');
        return;
      }
      const asked = s.currentId;
      const localId = `${LOCAL_PREFIX}${latest.current.now()}`;
      const mine = thread.current;
      setAsking(true);
      try {
        if (replaceId && !isLocalId(replaceId) && asked) {
          try {
            await api.removeMessage(asked, replaceId);
          } catch (error) {
            onToast(messageOf(error), 'err');
            return;
          }
        }
        const shown: AiMessage = { id: localId, role: 'user', content: text };
        setMessages((list) => [...(replaceId ? withoutTurn(list, replaceId) : list), shown]);
        if (!keepDraft) setDraft('');
        const scope = scopeParam(s.scopes);
        try {
          const turn = asked ? await api.ask(asked, text, scope, s.modelId) : await api.create(text, scope, s.modelId);
          setConversations((list) => toTop(list, turn.conversation));
          if (thread.current !== mine) return;
          setCurrentId(turn.conversation.id);
          setMessages((list) => placeTurn(list, localId, turn, !asked));
          const answer = [...turn.messages].reverse().find((m) => m.role === 'assistant');
          if (answer && !answer.failed) startTyping(answer.id, answer.content ?? '');
        } catch (error) {
          if (thread.current !== mine) return;
          stopTyping();
          setMessages((list) => placeFailure(list, localId, messageOf(error)));
        }
      } finally {
        setAsking(false);
      }
    },
    [latest, state, startTyping, stopTyping],
  );

  const removeTurn = useCallback(
    async (questionId: EntityId) => {
      const s = state.current;
      if (s.busy) return;
      if (!isLocalId(questionId) && s.currentId) {
        try {
          await latest.current.api.removeMessage(s.currentId, questionId);
        } catch (error) {
          latest.current.onToast(messageOf(error), 'err');
          return;
        }
      }
      const at = s.messages.findIndex((m) => m.id === questionId);
      const answer = s.messages[at + 1];
      if (answer?.role === 'assistant' && typing?.id === answer.id) stopTyping();
      setMessages((list) => withoutTurn(list, questionId));
    },
    [latest, state, typing, stopTyping],
  );

  const removeConversation = useCallback(
    async (id: EntityId) => {
      if (state.current.busy) return;
      try {
        await latest.current.api.remove(id);
      } catch (error) {
        latest.current.onToast(messageOf(error), 'err');
        return;
      }
      setConversations((list) => list.filter((c) => c.id !== id));
      if (state.current.currentId === id) {
        thread.current += 1;
        stopTyping();
        setCurrentId('');
        setMessages([]);
      }
    },
    [latest, state, stopTyping],
  );

  const toggleScope = useCallback((id: AskScopeId) => {
    setScopes((chosen) => {
      const next = new Set(chosen);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);

  return useMemo(
    () => ({
      models,
      modelId,
      setModelId,
      conversations,
      currentId,
      messages,
      draft,
      setDraft,
      scopes,
      toggleScope,
      busy,
      asking,
      typing,
      open,
      startNew,
      submit,
      removeTurn,
      removeConversation,
    }),
    [models, modelId, conversations, currentId, messages, draft, scopes, toggleScope, busy, asking, typing, open, startNew, submit, removeTurn, removeConversation],
  );
}

export type AskState = ReturnType<typeof useAsk>;
