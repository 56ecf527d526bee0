// One comment of the phone's thread, and one reply beneath it, each with its line of actions.

import { formatRelative, type Comment, type CommentReply, type EntityId } from '@harbex/core';
import { CommentText } from '../../../app/comments/CommentText';
import { initialOf } from '../../ui';
import { avatarColor } from './avatarColor';

export type ThreadItem = Comment | CommentReply;

export interface ItemActions {
  meId: EntityId;
  mayComment: boolean;
  mayManage: boolean;
  marked: EntityId | null;
  onReply: (item: ThreadItem) => void;
  onDelete: (item: ThreadItem) => void;
}

export const authorOf = (item: ThreadItem): string => item.author_name || '用户';

function Actions({ item, meId, mayComment, mayManage, onReply, onDelete }: { item: ThreadItem } & ItemActions) {
  return (
    <div className="m-comment-actions">
      <span className="m-comment-time">{formatRelative(item.created_at)}</span>
      {mayComment && (
        <button type="button" className="m-comment-act" onClick={() => onReply(item)}>
          回复
        </button>
      )}
      {(item.author_id === meId || mayManage) && (
        <button type="button" className="m-comment-act danger" onClick={() => onDelete(item)}>
          删除
        </button>
      )}
    </div>
  );
}

export function TopComment({ item, ...actions }: { item: Comment } & ItemActions) {
  const name = authorOf(item);
  return (
    <div className={actions.marked === item.id ? 'm-comment marked' : 'm-comment'} data-comment-id={item.id}>
      <span className="m-comment-avatar" style={{ background: avatarColor(name) }} aria-hidden="true">
        {initialOf(name)}
      </span>
      <div className="m-comment-main">
        <div className="m-comment-author">
          {name}
          {item.author_id === actions.meId && <span className="m-comment-me">我</span>}
        </div>
        <CommentText className="m-comment-text" content={item.content} />
        <Actions item={item} {...actions} />
      </div>
    </div>
  );
}

export function ReplyItem({ item, ...actions }: { item: CommentReply } & ItemActions) {
  const lead = (
    <>
      <span className="m-reply-author">{authorOf(item)}</span>
      {item.reply_to_name && (
        <>
          {' 回复 '}
          <span className="m-reply-author">{item.reply_to_name}</span>
        </>
      )}
      {'：'}
    </>
  );
  return (
    <div className={actions.marked === item.id ? 'm-reply marked' : 'm-reply'} data-comment-id={item.id}>
      <CommentText className="m-comment-text" content={item.content} prefix={lead} />
      <Actions item={item} {...actions} />
    </div>
  );
}
