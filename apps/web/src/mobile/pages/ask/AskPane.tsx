// The knowledge-base assistant on a phone: a tool bar (conversations, scope, model), the thread
// with its typing answer and sources, and a composer that shrinks while the user reads back. The
// frame mounts it once and only hides it; while an answer is awaited the AI button carries a
// live dot, and a badge once it arrived while the overlay was closed.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type ForwardedRef } from 'react';
import { messageOf, nodeApi, type AiMessage, type EntityId } from '@harbex/core';
import { ALL_SCOPES, ASK_SCOPES, type AskScopeId } from '../../../app/ask/askScopes';
import { useAsk, type AskApi } from '../../../app/ask/useAsk';
import { useComposer } from '../../../app/ask/useComposer';
import { useMobile } from '../../frame/MobileContext';
import type { AskPaneProps, BackHandle } from '../../frame/types';
import { copyText, isFolder, Sheet } from '../../ui';
import { AskAnswer, AskQuestion } from './AskMessages';
import { scopeSummary, SCOPE_HINTS } from './scopes';
import './ask.css';

const BOX_SIZES = { compactPx: 36, minPx: 42, maxPx: 96 } as const;
const BLUR_REPORT_MS = 120;

export const AskPane = forwardRef<BackHandle, AskPaneProps & { api?: AskApi }>(function AskPane(props, ref) {
  const { me } = useMobile();
  if (me.ai_qa !== 'enabled') return <div className="m-ask-off">知识库未开启</div>;
  return <AskBody {...props} handle={ref} />;
});

function AskBody({ active, onInputFocus, api, handle }: AskPaneProps & { api?: AskApi; handle: ForwardedRef<BackHandle> }) {
  const { toast, confirm, setAskMark, locate, preview } = useMobile();
  const ask = useAsk({ onToast: toast, api });
  const [drawer, setDrawer] = useState(false);
  const [sheet, setSheet] = useState<'scope' | 'model' | null>(null);
  const composer = useComposer({
    messages: ask.messages,
    waiting: ask.asking,
    typed: ask.typing?.shown,
    draft: ask.draft,
    sizes: BOX_SIZES,
    onCompact: () => setSheet(null),
  });
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useImperativeHandle(
    handle,
    () => ({
      back: () => {
        if (drawer) setDrawer(false);
        else if (sheet) setSheet(null);
        else return false;
        return true;
      },
    }),
    [drawer, sheet],
  );

  // The AI button's mark follows the wait; the frame shows it only while the overlay is closed.
  const activeNow = useRef(active);
  const wasBusy = useRef(false);
  useEffect(() => {
    activeNow.current = active;
    if (active && !wasBusy.current) setAskMark('idle');
  }, [active, setAskMark]);
  useEffect(() => {
    if (ask.busy) setAskMark('busy');
    else if (wasBusy.current) setAskMark(activeNow.current ? 'idle' : 'done');
    wasBusy.current = ask.busy;
  }, [ask.busy, setAskMark]);

  useEffect(
    () => () => {
      if (blurTimer.current) clearTimeout(blurTimer.current);
    },
    [],
  );

  const openNode = async (id: EntityId) => {
    try {
      const node = await nodeApi.get(id);
      if (isFolder(node)) locate(node);
      else preview(node);
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  };
  const send = () => {
    composer.beforeSend();
    setSheet(null);
    void ask.submit(ask.draft);
  };
  const copy = async (text: string) => {
    if (await copyText(text)) toast('已复制');
    else toast('复制失败', 'err');
  };
  const removeTurn = async (message: AiMessage) => {
    if (await confirm('删除这条问答', '问题和回答会一起删除，且无法恢复。', '删除', true)) void ask.removeTurn(message.id);
  };
  const resend = async (message: AiMessage) => {
    if (!(await confirm('重新发送', '将删除原来的问答，并在末尾重新回答。', '重新发送'))) return;
    composer.expand();
    void ask.submit(message.content, { keepDraft: true, replaceId: message.id });
  };
  const removeConversation = async (id: EntityId) => {
    if (await confirm('删除对话', '删除后无法恢复。', '删除', true)) void ask.removeConversation(id);
  };
  const toggleScope = (id: AskScopeId) => {
    if (ask.scopes.size === 1 && ask.scopes.has(id)) return;
    ask.toggleScope(id);
  };

  const model = ask.models.find((m) => m.id === ask.modelId);
  const narrowed = ask.scopes.size < ALL_SCOPES.size;
  return (
    <div className="m-ask">
      <div className="m-ask-tools">
        <button type="button" className="m-ask-tool" onClick={() => setDrawer(true)}>
          会话
        </button>
        <button type="button" className={narrowed ? 'm-ask-tool on' : 'm-ask-tool'} onClick={() => setSheet('scope')}>
          范围 · {scopeSummary(ask.scopes)}
        </button>
        <button type="button" className="m-ask-tool" onClick={() => setSheet('model')}>
          {model?.name || model?.model || '模型'}
        </button>
      </div>
      <div className="m-ask-thread" ref={composer.thread} onScroll={composer.onScroll}>
        {ask.messages.length === 0 && !ask.busy && <div className="m-ask-empty">选好范围，直接提问</div>}
        {ask.messages.map((m, i) =>
          m.role === 'user' ? (
            <AskQuestion
              key={m.id}
              message={m}
              next={ask.messages[i + 1]}
              busy={ask.busy}
              onCopy={(text) => void copy(text)}
              onDelete={(message) => void removeTurn(message)}
              onResend={(message) => void resend(message)}
            />
          ) : (
            <AskAnswer key={m.id} message={m} typing={ask.typing} onOpenNode={(id) => void openNode(id)} />
          ),
        )}
        {ask.asking && (
          <div className="m-ask-wait" role="status">
            正在查找文档<span className="m-ask-dots" aria-hidden="true" />
          </div>
        )}
      </div>
      <form
        className={composer.compact ? 'm-ask-composer compact' : 'm-ask-composer'}
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <textarea
          ref={composer.box}
          className="m-ask-input"
          aria-label="提问"
          placeholder="提问"
          rows={1}
          value={ask.draft}
          onChange={(e) => ask.setDraft(e.target.value)}
          onFocus={() => {
            if (blurTimer.current) clearTimeout(blurTimer.current);
            composer.onFocus();
            onInputFocus(true);
          }}
          onBlur={() => {
            composer.onBlur();
            blurTimer.current = setTimeout(() => onInputFocus(false), BLUR_REPORT_MS);
          }}
        />
        <button type="submit" className="m-btn primary m-ask-send" disabled={ask.busy || !ask.draft.trim()}>
          发送
        </button>
      </form>
      {drawer && (
        <div className="m-ask-mask" onClick={() => setDrawer(false)}>
          <nav className="m-ask-drawer" aria-label="会话" onClick={(e) => e.stopPropagation()}>
            <button
              type="button"
              className="m-ask-new"
              onClick={() => {
                setDrawer(false);
                ask.startNew();
              }}
            >
              新对话
            </button>
            <ul className="m-ask-conversations">
              {ask.conversations.map((c) => (
                <li key={c.id} className={c.id === ask.currentId ? 'current' : undefined}>
                  <button
                    type="button"
                    className="m-ask-conversation"
                    aria-current={c.id === ask.currentId || undefined}
                    onClick={() => {
                      setDrawer(false);
                      void ask.open(c.id);
                    }}
                  >
                    {c.title || '对话'}
                  </button>
                  <button type="button" className="m-ask-del" disabled={ask.busy} onClick={() => void removeConversation(c.id)}>
                    删除
                  </button>
                </li>
              ))}
            </ul>
          </nav>
        </div>
      )}
      {sheet === 'scope' && (
        <Sheet title="提问范围" onClose={() => setSheet(null)}>
          <ul className="m-ask-scopes">
            {ASK_SCOPES.map((s) => (
              <li key={s.id}>
                <button type="button" role="checkbox" aria-checked={ask.scopes.has(s.id)} className="m-ask-scope" onClick={() => toggleScope(s.id)}>
                  <span className={ask.scopes.has(s.id) ? 'm-ask-check on' : 'm-ask-check'} aria-hidden="true" />
                  <span className="m-ask-scope-text">
                    <b>{s.label}</b>
                    <small>{SCOPE_HINTS[s.id]}</small>
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <p className="m-ask-note">可多选，至少保留一项；范围越小，回答越聚焦。</p>
        </Sheet>
      )}
      {sheet === 'model' && (
        <Sheet title="模型" onClose={() => setSheet(null)}>
          <ul className="m-ask-models">
            {ask.models.map((m) => (
              <li key={m.id}>
                <button
                  type="button"
                  className={m.id === ask.modelId ? 'm-ask-model on' : 'm-ask-model'}
                  onClick={() => {
                    ask.setModelId(m.id);
                    setSheet(null);
                  }}
                >
                  {m.name || m.model || m.id}
                </button>
              </li>
            ))}
          </ul>
        </Sheet>
      )}
    </div>
  );
}
