// The comment thread of one file: top comments newest first with their replies beneath, an editor
// that mentions people through the person picker, replying and deleting. Only the comment bit
// lets the user write (the service refuses anyone else); managers may delete every item.

import { useRef, type ComponentType } from 'react';
import { commentText, formatRelative, mayComment as commentRight, type Comment, type CommentReply, type EntityId, type Node } from '@harbex/core';
import { hasPerm, PERM } from '@harbex/shared';
import { Modal, type ToastKind } from '@harbex/ui';
import { useCommentDraft } from '../../app/comments/useCommentDraft';
import { useFocusedComment } from '../../app/comments/useFocusedComment';
import { usePlacedCaret } from '../../app/comments/usePlacedCaret';
import { COMMENT_PAGE_SIZE, useCommentThread, type CommentApi } from '../../app/comments/useCommentThread';
import { CommentText } from '../../app/comments/CommentText';
import { blindMentionText, useMentionReach } from '../../app/comments/useMentionReach';
import { MentionPicker, type MentionPickerProps } from './MentionPicker';
import './comments.css';

export interface CommentsDialogProps {
  node: Node;
  meId: EntityId;
  /** Mentions come from the organisation tree; false: by name or e-mail search. */
  hasOrg?: boolean;
  onClose: () => void;
  onToast: (text: string, kind: ToastKind) => void;
  onChanged?: () => void;
  focusCommentId?: EntityId;
  api?: CommentApi;
  Picker?: ComponentType<MentionPickerProps>;
}

type Item = Comment | CommentReply;

export function CommentsDialog({ node, meId, hasOrg = true, onClose, onToast, onChanged, focusCommentId, api, Picker = MentionPicker }: CommentsDialogProps) {
  const thread = useCommentThread({ nodeId: node.id, onToast, onChanged, api });
  const editor = useCommentDraft();
  const reach = useMentionReach(node.id);
  const box = useRef<HTMLTextAreaElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const setCaret = usePlacedCaret(box);
  const focus = useFocusedComment(list, focusCommentId, thread.loading, thread.items, onToast);
  const mayComment = commentRight(node.perm);
  const mayManage = hasPerm(node.perm ?? 0, PERM.MANAGE);

  const send = async () => {
    if (await thread.send(editor.draft, editor.mentions, editor.replyTo?.id ?? null)) editor.clear();
  };
  const replyTo = (item: Item) => {
    editor.reply({ id: item.id, name: item.author_name || item.author_id });
    box.current?.focus();
  };
  const itemProps = { meId, mayComment, mayManage, marked: focus, onReply: replyTo, onDelete: (id: EntityId) => void thread.remove(id) };

  return (
    <Modal title={`评论 · ${node.name}`} onClose={onClose} wide className="comments-dialog">
      <div className="comments-list" ref={list}>
        {thread.error ? (
          <div className="comments-note" role="alert">
            {thread.error}
          </div>
        ) : thread.loading && thread.items.length === 0 ? (
          <div className="comments-note">加载中…</div>
        ) : thread.items.length === 0 ? (
          <div className="comments-note">还没有评论</div>
        ) : (
          <>
            {thread.items.map((c) => (
              <div key={c.id} className="comment-thread">
                <CommentItem item={c} {...itemProps} />
                {c.replies?.length > 0 && (
                  <div className="comment-replies">
                    {c.replies.map((r) => (
                      <CommentItem key={r.id} item={r} {...itemProps} />
                    ))}
                  </div>
                )}
              </div>
            ))}
            {thread.total > thread.items.length && (
              <div className="comments-note">{`仅显示最近 ${Math.min(thread.items.length, COMMENT_PAGE_SIZE)} 条，共 ${thread.total} 条`}</div>
            )}
          </>
        )}
      </div>
      {mayComment ? (
        <div className="comment-editor">
          {editor.replyTo && (
            <div className="comment-replying">
              <span>{`回复 ${editor.replyTo.name}`}</span>
              <button type="button" className="comment-act" aria-label="取消回复" title="取消回复" onClick={() => editor.reply(null)}>
                ✕
              </button>
            </div>
          )}
          <textarea
            ref={box}
            className="comment-input"
            aria-label="评论内容"
            value={editor.draft}
            disabled={thread.busy}
            placeholder={editor.replyTo ? `回复 ${editor.replyTo.name}，@ 可提及成员` : '写下评论，@ 可提及成员'}
            onChange={(e) => editor.type(e.target.value, e.target.selectionStart ?? e.target.value.length)}
          />
          <div className="comment-editor-foot">
            <button type="button" className="btn comment-at" aria-label="提及成员" title="提及成员" disabled={thread.busy} onClick={editor.openPicker}>
              @
            </button>
            <span className={`comment-counter${editor.tooLong ? ' over' : ''}`}>{`${editor.length} / ${commentText.MAX_LEN}`}</span>
            <button
              type="button"
              className="btn primary"
              disabled={thread.busy || editor.tooLong || !editor.draft.trim()}
              onClick={() => void send()}
            >
              发送
            </button>
          </div>
        </div>
      ) : (
        <div className="comments-note comment-readonly">你只能查看，不能发表评论。</div>
      )}
      {editor.picking && (
        <Picker
          hasOrg={hasOrg}
          onClose={editor.closePicker}
          onToast={onToast}
          onConfirm={(people) => {
            const { reachable, blind } = reach.split(people.filter((p) => p.id !== meId));
            if (blind.length > 0) onToast(blindMentionText(blind), 'warn');
            setCaret(editor.insertPicked(reachable, box.current?.selectionStart ?? editor.draft.length));
          }}
        />
      )}
    </Modal>
  );
}

interface CommentItemProps {
  item: Item;
  meId: EntityId;
  mayComment: boolean;
  mayManage: boolean;
  marked: EntityId | null;
  onReply: (item: Item) => void;
  onDelete: (id: EntityId) => void;
}

function CommentItem({ item, meId, mayComment, mayManage, marked, onReply, onDelete }: CommentItemProps) {
  const name = item.author_name || item.author_id;
  const replyTo = 'reply_to_name' in item ? item.reply_to_name : '';
  const mentioned = (item.mentioned ?? []).map((m) => m.name).filter(Boolean);
  return (
    <div className={`comment-item${marked === item.id ? ' marked' : ''}`} data-comment-id={item.id}>
      <div className="comment-avatar" aria-hidden="true">
        {[...name][0] ?? '?'}
      </div>
      <div className="comment-main">
        <div className="comment-head">
          <span className="comment-author">{name}</span>
          <span className="comment-time">{formatRelative(item.created_at)}</span>
          <span className="comment-actions">
            {mayComment && (
              <button type="button" className="comment-act" onClick={() => onReply(item)}>
                回复
              </button>
            )}
            {(item.author_id === meId || mayManage) && (
              <button type="button" className="comment-act danger" onClick={() => onDelete(item.id)}>
                删除
              </button>
            )}
          </span>
        </div>
        <CommentText
          className="comment-text"
          content={item.content}
          prefix={replyTo ? <span className="comment-reply-to">{`回复 ${replyTo}`}</span> : undefined}
        />
        {mentioned.length > 0 && <div className="comment-mentioned">{`提到 ${mentioned.join('、')}`}</div>}
      </div>
    </div>
  );
}
