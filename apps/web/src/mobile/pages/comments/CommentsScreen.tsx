// The comment thread of a file on a phone: top comments with their first replies (the rest behind
// a button), optionally focused on one comment, and the composer whose at sign opens the people
// picker in place of the screen.

import { useMemo, useRef, useState } from 'react';
import type { EntityId, MentionBrief, Node, ShareTarget } from '@harbex/core';
import { useCommentDraft } from '../../../app/comments/useCommentDraft';
import { COMMENT_PAGE_SIZE, useCommentThread, type CommentApi } from '../../../app/comments/useCommentThread';
import { useFocusedComment } from '../../../app/comments/useFocusedComment';
import { usePlacedCaret } from '../../../app/comments/usePlacedCaret';
import { useMobile } from '../../frame/MobileContext';
import { useHeldBack } from '../../frame/useHeldBack';
import type { ScreenOf } from '../../frame/types';
import { PeoplePicker } from '../people';
import { canComment, canManage, EmptyState, FailState, Page, SkeletonList } from '../../ui';
import { authorOf, ReplyItem, TopComment, type ItemActions, type ThreadItem } from './CommentItem';
import './comments.css';

/** Replies shown under a comment before its thread is expanded. */
export const REPLIES_SHOWN = 2;

export interface CommentsScreenProps {
  node: Node;
  commentId?: EntityId;
  onBack: () => void;
  api?: CommentApi;
}

const mentionOf = (target: ShareTarget): MentionBrief => ({ id: target.user_id ?? '', name: target.name ?? '' });

export function CommentsScreen({ node, commentId, onBack, api }: CommentsScreenProps) {
  const { me, toast, confirm, refreshFiles } = useMobile();
  const thread = useCommentThread({ nodeId: node.id, onToast: toast, onChanged: refreshFiles, api });
  const editor = useCommentDraft();
  useHeldBack(editor.picking !== null, editor.closePicker);
  const list = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  // Where the caret was when the picker took the screen's place.
  const caretAt = useRef(0);
  const setCaret = usePlacedCaret(box);
  const [expanded, setExpanded] = useState<ReadonlySet<EntityId>>(() => new Set());
  const mayComment = canComment(node);
  const mayManage = canManage(node);

  // A focused reply in a long thread opens that thread.
  const focusThread = useMemo(() => thread.items.find((c) => c.replies?.some((r) => r.id === commentId))?.id, [thread.items, commentId]);
  const marked = useFocusedComment(list, commentId, thread.loading || editor.picking !== null, thread.items, toast);

  const typed = (text: string, at: number) => {
    caretAt.current = at;
    editor.type(text, at);
  };

  const send = async () => {
    if (await thread.send(editor.draft, editor.mentions, editor.replyTo?.id ?? null)) editor.clear();
  };

  const remove = async (item: ThreadItem) => {
    if (await confirm('删除评论', '删除后不能恢复。', '删除', true)) await thread.remove(item.id);
  };

  const actions: ItemActions = {
    meId: me.id,
    mayComment,
    mayManage,
    marked,
    onReply: (item) => {
      editor.reply({ id: item.id, name: authorOf(item) });
      box.current?.focus();
    },
    onDelete: (item) => void remove(item),
  };

  const picked = ({ people }: { people: ShareTarget[] }) => {
    const others = people.map(mentionOf).filter((p) => p.id && p.id !== me.id);
    setCaret(editor.insertPicked(others, caretAt.current));
  };

  let body;
  if (thread.error) body = <FailState text={thread.error} onRetry={() => void thread.reload()} />;
  else if (thread.loading && thread.items.length === 0) body = <SkeletonList rows={4} />;
  else if (thread.items.length === 0) body = <EmptyState text="还没有评论，发一条吧" />;
  else {
    body = (
      <>
        {thread.items.map((c) => {
          const replies = c.replies ?? [];
          const open = expanded.has(c.id) || c.id === focusThread || replies.length <= REPLIES_SHOWN;
          return (
            <div key={c.id} className="m-comment-thread">
              <TopComment item={c} {...actions} />
              {replies.length > 0 && (
                <div className="m-replies">
                  {(open ? replies : replies.slice(0, REPLIES_SHOWN)).map((r) => (
                    <ReplyItem key={r.id} item={r} {...actions} />
                  ))}
                  {!open && (
                    <button type="button" className="m-replies-more" onClick={() => setExpanded((s) => new Set(s).add(c.id))}>
                      {`共 ${replies.length} 条回复`}
                    </button>
                  )}
                </div>
              )}
            </div>
          );
        })}
        {thread.total > thread.items.length && (
          <p className="m-comments-more">{`仅显示最近 ${Math.min(thread.items.length, COMMENT_PAGE_SIZE)} 条，共 ${thread.total} 条`}</p>
        )}
      </>
    );
  }

  return (
    <>
      <div className="m-comments-layer" hidden={editor.picking !== null}>
        <Page title={thread.total > 0 ? `评论 ${thread.total}` : '评论'} onBack={onBack} fill className="m-comments">
          <div className="m-comments-list" ref={list}>
            {body}
          </div>
          {mayComment ? (
            <div className="m-composer">
              {editor.replyTo && (
                <div className="m-composer-reply">
                  <span>{`回复 ${editor.replyTo.name}`}</span>
                  <button type="button" className="m-comment-act" onClick={() => editor.reply(null)}>
                    取消
                  </button>
                </div>
              )}
              <div className="m-composer-row">
                <textarea
                  ref={box}
                  className="m-composer-input"
                  aria-label="评论内容"
                  rows={1}
                  value={editor.draft}
                  disabled={thread.busy}
                  placeholder={editor.replyTo ? `回复 @${editor.replyTo.name}` : '写下评论，@ 可提及成员'}
                  onChange={(e) => typed(e.target.value, e.target.selectionStart ?? e.target.value.length)}
                  onSelect={(e) => (caretAt.current = e.currentTarget.selectionStart ?? 0)}
                />
                <button
                  type="button"
                  className="m-composer-at"
                  aria-label="提及成员"
                  disabled={thread.busy}
                  onClick={() => {
                    caretAt.current = box.current?.selectionStart ?? editor.draft.length;
                    editor.openPicker();
                  }}
                >
                  @
                </button>
                <button type="button" className="m-btn primary m-composer-send" disabled={thread.busy || !editor.draft.trim()} onClick={() => void send()}>
                  {thread.busy ? '发送中' : '发送'}
                </button>
              </div>
            </div>
          ) : (
            <p className="m-composer-readonly">你只能查看，不能发表评论。</p>
          )}
        </Page>
      </div>
      {editor.picking && <PeoplePicker people={[]} peopleOnly title="选择要@的成员" onBack={editor.closePicker} onConfirm={picked} />}
    </>
  );
}

export function CommentsScreenView({ screen }: { screen: ScreenOf<'comments'> }) {
  const { pop } = useMobile();
  return <CommentsScreen node={screen.node} commentId={screen.commentId} onBack={pop} />;
}
