// One question with its small actions, and one answer: the typed Markdown with its citation
// marks, then, once typing ended, its sources (numbered only when more than one file is cited).

import type { MouseEvent } from 'react';
import { canResend, citeFileCount, sourceLocator, splitLiveMarkdown, type AiCitation, type AiMessage } from '@harbex/core';
import { AnswerMarkdown } from '../../../app/ask/AnswerMarkdown';
import type { QuestionProps } from '../../../app/ask/questionProps';
import { shownText, type TypingProgress } from '../../../app/ask/useTyping';

export function AskQuestion({ message, next, busy, onCopy, onDelete, onResend }: QuestionProps) {
  return (
    <div className="m-ask-q" data-message-id={message.id}>
      <div className="m-ask-bubble">{message.content}</div>
      <div className="m-ask-acts">
        <button type="button" aria-label="复制" disabled={busy} onClick={() => onCopy(message.content)}>
          复制
        </button>
        <button type="button" aria-label="删除" disabled={busy} onClick={() => onDelete(message)}>
          删除
        </button>
        {next && canResend(next) && (
          <button type="button" aria-label="重新发送" disabled={busy} onClick={() => onResend(message)}>
            重新发送
          </button>
        )}
      </div>
    </div>
  );
}

export function AskAnswer({ message, typing, onOpenNode }: { message: AiMessage; typing: TypingProgress | null; onOpenNode: (id: string) => void }) {
  if (message.failed)
    return (
      <div className="m-ask-a failed" data-message-id={message.id}>
        {message.content}
      </div>
    );
  const { text, done } = shownText(typing, message.id, message.content ?? '');
  const live = done ? { done: text, rest: '' } : splitLiveMarkdown(text);
  const openRef = (e: MouseEvent<HTMLDivElement>) => {
    const node = (e.target as Element).closest?.('.ask-ref')?.getAttribute('data-node');
    if (node) onOpenNode(node);
  };
  return (
    <div className="m-ask-a" data-message-id={message.id} aria-busy={!done}>
      <div className="m-ask-md" onClick={openRef}>
        <AnswerMarkdown source={live.done} citations={message.citations} />
        {live.rest && <div className="m-ask-live">{live.rest}</div>}
      </div>
      {done && (message.citations?.length ?? 0) > 0 && <AskSources citations={message.citations ?? []} onOpenNode={onOpenNode} />}
    </div>
  );
}

function AskSources({ citations, onOpenNode }: { citations: readonly AiCitation[]; onOpenNode: (id: string) => void }) {
  const numbered = citeFileCount(citations) > 1;
  return (
    <div className="m-ask-sources">
      <span className="m-ask-sources-label">来源</span>
      {citations.map((cite, i) => {
        const locator = sourceLocator(cite.locator_text);
        return (
          <button
            key={`${cite.node_id}-${i}`}
            type="button"
            className="m-ask-source"
            title={cite.quote || locator || cite.path || undefined}
            onClick={() => onOpenNode(cite.node_id)}
          >
            {numbered ? `${i + 1} ` : ''}《{cite.name}》{locator ? ` ${locator}` : ''}
          </button>
        );
      })}
    </div>
  );
}
