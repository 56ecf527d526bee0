// The messages of the assistant's thread: a question with its actions, and an answer rendered as
// Markdown with citation markers. While an answer is typed only its finished lines are rendered
// (once per line, not once per character); the unfinished rest is plain text, and the sources
// wait until the whole answer shows.

import type { MouseEvent } from 'react';
import { canResend, citeFileCount, sourceLocator, splitLiveMarkdown, type AiCitation, type AiMessage } from '@harbex/core';
import { AnswerMarkdown } from '../../../app/ask/AnswerMarkdown';
import type { QuestionProps } from '../../../app/ask/questionProps';
import { shownText, type TypingProgress } from '../../../app/ask/useTyping';

export function Question({ message, next, busy, onCopy, onDelete, onResend }: QuestionProps) {
  return (
    <div className="ask-msg ask-question" data-message-id={message.id}>
      <div className="ask-bubble">{message.content}</div>
      <div className="ask-msg-actions">
        {next && canResend(next) && (
          <button type="button" className="ask-act" disabled={busy} onClick={() => onResend(message)}>
            重新发送
          </button>
        )}
        <button type="button" className="ask-act" disabled={busy} onClick={() => onCopy(message.content)}>
          复制
        </button>
        <button type="button" className="ask-act" disabled={busy} onClick={() => onDelete(message)}>
          删除
        </button>
      </div>
    </div>
  );
}

export interface AnswerProps {
  message: AiMessage;
  typing: TypingProgress | null;
  onOpenNode: (nodeId: string) => void;
}

export function Answer({ message, typing, onOpenNode }: AnswerProps) {
  if (message.failed) {
    return (
      <div className="ask-msg ask-answer failed" data-message-id={message.id}>
        <div className="ask-failed">{message.content}</div>
      </div>
    );
  }
  const { text, done } = shownText(typing, message.id, message.content ?? '');
  const live = done ? { done: text, rest: '' } : splitLiveMarkdown(text);
  const openRef = (e: MouseEvent<HTMLDivElement>) => {
    const ref = (e.target as Element).closest?.('.ask-ref');
    const node = ref?.getAttribute('data-node');
    if (node) onOpenNode(node);
  };
  return (
    <div className="ask-msg ask-answer" data-message-id={message.id} aria-busy={!done}>
      <div className="ask-md" onClick={openRef}>
        <AnswerMarkdown source={live.done} citations={message.citations} />
        {live.rest && <div className="ask-live">{live.rest}</div>}
      </div>
      {done && message.grounded && <Sources citations={message.citations ?? []} onOpenNode={onOpenNode} />}
    </div>
  );
}

function Sources({ citations, onOpenNode }: { citations: readonly AiCitation[]; onOpenNode: (nodeId: string) => void }) {
  if (citations.length === 0) return null;
  const numbered = citeFileCount(citations) > 1;
  return (
    <div className="ask-sources">
      <span className="ask-sources-label">来源</span>
      {citations.map((cite, i) => {
        const locator = sourceLocator(cite.locator_text);
        const label = `${numbered ? `${i + 1} ` : ''}《${cite.name}》${locator ? ` ${locator}` : ''}`;
        const tip = [locator, cite.quote ?? ''].filter(Boolean).join(' ');
        return (
          <button key={`${cite.node_id}-${i}`} type="button" className="ask-source" title={tip || undefined} onClick={() => onOpenNode(cite.node_id)}>
            {label}
          </button>
        );
      })}
    </div>
  );
}
