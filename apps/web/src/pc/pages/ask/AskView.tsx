// The knowledge-base assistant: the conversation list, the open thread and the composer with
// the scope and model choice. The frame mounts it once and afterwards only hides it, so a running
// question and the thread survive switching pages; it reports every change of its busy state.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { AiMessage, EntityId } from '@harbex/core';
import { ConfirmDialog, Select, useDismiss, type ToastKind } from '@harbex/ui';
import { ASK_SCOPES, scopeButtonLabel } from '../../../app/ask/askScopes';
import { useAsk, type AskApi } from '../../../app/ask/useAsk';
import { useComposer } from '../../../app/ask/useComposer';
import { Answer, Question } from './AskMessages';
import './ask.css';

export const COMPOSER_PLACEHOLDER = '发消息，例如：公司考勤制度是什么？';
const BOX_SIZES = { compactPx: 28, minPx: 44, maxPx: 160 } as const;

export interface AskViewProps {
  onOpenNode: (nodeId: EntityId) => void;
  onToast: (message: string, tone: ToastKind) => void;
  onBusyChange?: (busy: boolean) => void;
  api?: AskApi;
}

type Pending =
  | { kind: 'conversation'; id: EntityId }
  | { kind: 'turn'; message: AiMessage }
  | { kind: 'resend'; message: AiMessage };

export function AskView({ onOpenNode, onToast, onBusyChange, api }: AskViewProps) {
  const ask = useAsk({ onToast, api });
  const [listShown, setListShown] = useState(true);
  const [scopeOpen, setScopeOpen] = useState(false);
  const [pending, setPending] = useState<Pending | null>(null);
  const composer = useComposer({
    messages: ask.messages,
    waiting: ask.busy,
    typed: ask.typing?.shown,
    draft: ask.draft,
    sizes: BOX_SIZES,
    onCompact: () => setScopeOpen(false),
  });
  const scopeButton = useRef<HTMLButtonElement>(null);
  const scopePopup = useRef<HTMLDivElement>(null);
  useDismiss(scopeOpen, [scopeButton, scopePopup], () => setScopeOpen(false));

  useEffect(() => {
    onBusyChange?.(ask.busy);
  }, [ask.busy, onBusyChange]);

  const send = () => {
    composer.beforeSend();
    setScopeOpen(false);
    void ask.submit(ask.draft);
  };
  const copy = (text: string) => {
    const clip = navigator.clipboard;
    if (!clip) {
      onToast('复制失败', 'err');
      return;
    }
    clip.writeText(text).then(
      () => onToast('已复制', 'ok'),
      () => onToast('复制失败', 'err'),
    );
  };
  const confirmNow = () => {
    const p = pending;
    setPending(null);
    if (!p) return;
    if (p.kind === 'conversation') void ask.removeConversation(p.id);
    else if (p.kind === 'turn') void ask.removeTurn(p.message.id);
    else void ask.submit(p.message.content, { keepDraft: true, replaceId: p.message.id });
  };

  return (
    <div className="ask-view">
      {listShown && (
        <aside className="ask-list" aria-label="会话列表">
          <div className="ask-list-head">
            <button type="button" className="btn primary ask-new" onClick={ask.startNew}>
              新对话
            </button>
            <button type="button" className="ask-icon" aria-label="收起会话列表" title="收起会话列表" onClick={() => setListShown(false)}>
              «
            </button>
          </div>
          <ul className="ask-conversations">
            {ask.conversations.map((c) => (
              <li key={c.id} className={`ask-conversation${c.id === ask.currentId ? ' current' : ''}`}>
                <button type="button" className="ask-conversation-open" title={c.title} onClick={() => void ask.open(c.id)}>
                  {c.title || '新对话'}
                </button>
                <button
                  type="button"
                  className="ask-icon ask-conversation-del"
                  aria-label="删除对话"
                  title="删除对话"
                  disabled={ask.busy}
                  onClick={() => setPending({ kind: 'conversation', id: c.id })}
                >
                  ×
                </button>
              </li>
            ))}
          </ul>
        </aside>
      )}
      <section className="ask-main">
        {!listShown && (
          <button type="button" className="ask-icon ask-expand" aria-label="展开会话列表" title="展开会话列表" onClick={() => setListShown(true)}>
            »
          </button>
        )}
        <div className="ask-thread" ref={composer.thread} onScroll={composer.onScroll}>
          {ask.messages.length === 0 && !ask.busy && <div className="ask-empty">向知识库提问</div>}
          {ask.messages.map((m, i) =>
            m.role === 'user' ? (
              <Question
                key={m.id}
                message={m}
                next={ask.messages[i + 1]}
                busy={ask.busy}
                onCopy={copy}
                onDelete={(message) => setPending({ kind: 'turn', message })}
                onResend={(message) => setPending({ kind: 'resend', message })}
              />
            ) : (
              <Answer key={m.id} message={m} typing={ask.typing} onOpenNode={onOpenNode} />
            ),
          )}
          {ask.busy && (
            <div className="ask-searching" role="status">
              正在查找文档<span className="ask-dots" aria-hidden="true" />
            </div>
          )}
        </div>
        <div className={`ask-composer${composer.compact ? ' compact' : ''}`}>
          <textarea
            ref={composer.box}
            className="ask-input"
            aria-label="问题"
            placeholder={COMPOSER_PLACEHOLDER}
            value={ask.draft}
            disabled={ask.busy}
            onFocus={composer.onFocus}
            onBlur={composer.onBlur}
            onChange={(e) => ask.setDraft(e.target.value)}
            onKeyDown={(e: KeyboardEvent<HTMLTextAreaElement>) => {
              if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                send();
              }
            }}
          />
          <div className="ask-composer-foot">
            <div className="ask-scope">
              <button ref={scopeButton} type="button" className="btn ask-scope-btn" aria-expanded={scopeOpen} onClick={() => setScopeOpen((o) => !o)}>
                {scopeButtonLabel(ask.scopes)}
              </button>
              {scopeOpen && (
                <div ref={scopePopup} className="ask-scope-pop" role="group" aria-label="检索范围">
                  {ASK_SCOPES.map((s) => (
                    <label key={s.id} className="ask-scope-item">
                      <input type="checkbox" checked={ask.scopes.has(s.id)} onChange={() => ask.toggleScope(s.id)} />
                      {s.label}
                    </label>
                  ))}
                </div>
              )}
            </div>
            {ask.models.length > 0 && (
              <Select
                ariaLabel="对话模型"
                className="ask-model"
                value={ask.modelId}
                disabled={ask.busy}
                options={ask.models.map((m) => ({ value: m.id, label: m.name || m.model || m.id }))}
                onChange={ask.setModelId}
              />
            )}
            <button type="button" className="btn primary ask-send" disabled={ask.busy || !ask.draft.trim() || ask.scopes.size === 0} onClick={send}>
              发送
            </button>
          </div>
        </div>
      </section>
      {pending && <PendingConfirm pending={pending} onCancel={() => setPending(null)} onConfirm={confirmNow} />}
    </div>
  );
}

function PendingConfirm({ pending, onCancel, onConfirm }: { pending: Pending; onCancel: () => void; onConfirm: () => void }) {
  if (pending.kind === 'conversation') {
    return <ConfirmDialog title="删除对话" description="删除后无法恢复。" confirmText="删除" danger onCancel={onCancel} onConfirm={onConfirm} />;
  }
  if (pending.kind === 'turn') {
    return <ConfirmDialog title="删除这条问答" description="问题和回答会一起删除，且无法恢复。" confirmText="删除" danger onCancel={onCancel} onConfirm={onConfirm} />;
  }
  return <ConfirmDialog title="重新发送" description="将删除原来的问答，并在末尾重新回答。" confirmText="重新发送" onCancel={onCancel} onConfirm={onConfirm} />;
}
