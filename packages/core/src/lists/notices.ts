// What a notification is and what opening it leads to, shared by the bell and the notification page.

import type { Notification } from '../types';

export type NoticeColor = 'green' | 'purple' | 'orange' | 'blue' | 'gray';

export interface NoticeMeta {
  label: string;
  color: NoticeColor;
}

export const TYPE_META: Readonly<Record<string, NoticeMeta>> = {
  'share.inbox': { label: '分享', color: 'green' },
  'comment.mention': { label: '评论', color: 'purple' },
  'task.done': { label: '任务', color: 'orange' },
  approval: { label: '审批', color: 'blue' },
  system: { label: '公告', color: 'gray' },
  'file.follow': { label: '关注', color: 'blue' },
  'file.urge': { label: '催办', color: 'orange' },
};

const OTHER: NoticeMeta = { label: '通知', color: 'gray' };

export function noticeMeta(type: string): NoticeMeta {
  return Object.prototype.hasOwnProperty.call(TYPE_META, type) ? TYPE_META[type] : OTHER;
}

export type NoticeKind = 'share' | 'comment' | 'file' | 'none';

export function noticeKind(n: Pick<Notification, 'type' | 'share_id' | 'comment_id' | 'node_id'>): NoticeKind {
  if (n.type === 'share.inbox' || n.share_id) return 'share';
  if (n.type === 'comment.mention' || n.comment_id) return 'comment';
  if (n.node_id) return 'file';
  return 'none';
}

export const NOTIFICATIONS_PAGE_SIZE = 20;
export const NOTIFICATIONS_LOAD_FAILED = '通知加载失败';
