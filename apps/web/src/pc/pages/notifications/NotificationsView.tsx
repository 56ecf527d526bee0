// The notification centre: every notification, a page of 20 at a time, filterable by follows and
// urges, with read, delete, clear-read and the answers to an invitation into an organisation.

import { useState, type ReactNode } from 'react';
import {
  formatRelative,
  identityApi,
  messageOf,
  noticeKind,
  noticeMeta,
  notificationApi,
  NOTIFICATIONS_PAGE_SIZE,
  type Notification,
  type NoticeKind,
} from '@harbex/core';
import { NameText, useLoader, type ToastKind } from '@harbex/ui';
import { NoticeIcon } from './NoticeIcon';
import './notice.css';
import './notifications.css';

export interface NotificationsViewProps {
  onToast: (text: string, kind?: ToastKind) => void;
  onConfirm: (pending: { title: string; description: string; danger?: boolean; confirmText?: string; action: () => void | Promise<void> }) => void;
  onOpen?: (n: Notification) => void;
  onChanged?: () => void;
  onAccepted?: () => void;
}

const FILTERS: readonly { type: string; label: string }[] = [
  { type: '', label: '全部' },
  { type: 'file.follow', label: '关注' },
  { type: 'file.urge', label: '催办' },
];

const READ_AND: Readonly<Record<NoticeKind, string>> = { share: '并查看', comment: '并查看评论', file: '并打开', none: '' };
const OPEN_READ: Readonly<Record<NoticeKind, string>> = { share: '查看收到的', comment: '查看评论', file: '打开相关文件', none: '' };

interface PageData {
  items: Notification[];
  total: number;
  unread: number;
}

const EMPTY: PageData = { items: [], total: 0, unread: 0 };

export function NotificationsView({ onToast, onConfirm, onOpen, onChanged, onAccepted }: NotificationsViewProps) {
  const [page, setPage] = useState(1);
  const [filter, setFilter] = useState('');
  const [busy, setBusy] = useState(false);
  const list = useLoader<PageData>(
    async () => {
      const data = await notificationApi.list({ page, page_size: NOTIFICATIONS_PAGE_SIZE, type: filter || undefined });
      return {
        items: Array.isArray(data?.list) ? data.list : [],
        total: typeof data?.total === 'number' ? data.total : 0,
        unread: typeof data?.unread_count === 'number' ? data.unread_count : 0,
      };
    },
    [page, filter],
    { initial: EMPTY },
  );
  const { items, total, unread } = list.data;
  const pages = Math.max(1, Math.ceil(total / NOTIFICATIONS_PAGE_SIZE));

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      onToast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  const open = (n: Notification) => {
    if (noticeKind(n) !== 'none') onOpen?.(n);
  };

  const markRead = async (n: Notification) => {
    try {
      await notificationApi.read(n.id);
    } catch (error) {
      onToast(messageOf(error), 'err');
      return;
    }
    list.update((d) => ({ ...d, items: d.items.map((x) => (x.id === n.id ? { ...x, read: true } : x)), unread: Math.max(0, d.unread - 1) }));
    onChanged?.();
    open(n);
  };

  const readAll = () =>
    unread > 0 &&
    void run(async () => {
      const { updated } = (await notificationApi.readAll()) ?? { updated: 0 };
      onToast(updated > 0 ? `已将 ${updated} 条标为已读` : '没有未读通知', 'ok');
      await list.reload();
      onChanged?.();
    });

  const remove = (n: Notification) =>
    void run(async () => {
      await notificationApi.remove(n.id);
      onToast('已删除', 'ok');
      if (items.length === 1 && page > 1) setPage(page - 1);
      else await list.reload();
      onChanged?.();
    });

  const clearRead = () => {
    if (total === 0 || total === unread) {
      onToast('没有已读通知可清空', 'warn');
      return;
    }
    onConfirm({
      title: '清空已读通知',
      description: '全部已读通知会被删除，且无法恢复。',
      danger: true,
      confirmText: '清空',
      action: () =>
        run(async () => {
          const { deleted } = (await notificationApi.clearRead()) ?? { deleted: 0 };
          onToast(deleted > 0 ? `已清空 ${deleted} 条已读通知` : '没有已读通知', 'ok');
          if (page !== 1) setPage(1);
          else await list.reload();
          onChanged?.();
        }),
    });
  };

  const answer = (n: Notification, accept: boolean) =>
    void run(async () => {
      const id = n.invite_id!;
      if (accept) {
        await identityApi.acceptInvite(id);
        onAccepted?.();
        return;
      }
      await identityApi.rejectInvite(id);
      onToast('已拒绝邀请', 'ok');
      await list.reload();
      onChanged?.();
    });

  let body: ReactNode;
  if (items.length === 0) body = <div className="nt-empty">{list.error || (list.loading ? '加载中…' : '暂无通知')}</div>;
  else {
    body = (
      <ul className="nt-cards">
        {items.map((n) => (
          <NoticeCard key={n.id} n={n} busy={busy} onRead={() => void markRead(n)} onOpen={() => open(n)} onDelete={() => remove(n)} onAnswer={(yes) => answer(n, yes)} />
        ))}
      </ul>
    );
  }

  return (
    <section className="nt-page" aria-label="通知中心">
      <div className="nt-page-head">
        <div className="nt-filters" role="group" aria-label="筛选">
          {FILTERS.map((f) => (
            <button
              key={f.type}
              type="button"
              className={`btn${filter === f.type ? ' active' : ''}`}
              aria-pressed={filter === f.type}
              onClick={() => {
                setFilter(f.type);
                setPage(1);
              }}
            >
              {f.label}
            </button>
          ))}
        </div>
        {unread > 0 && <span className="chip nt-unread">{unread} 条未读</span>}
        <span className="topbar-gap" />
        <button type="button" className="btn" disabled={busy || unread === 0} onClick={readAll}>
          全部已读
        </button>
        <button type="button" className="btn" disabled={busy || items.length === 0} onClick={clearRead}>
          清空已读
        </button>
      </div>
      {body}
      {total > NOTIFICATIONS_PAGE_SIZE && (
        <div className="pager">
          <span>
            共 {total} 条 · 第 {page} / {pages} 页
          </span>
          <button type="button" className="btn" disabled={page <= 1 || list.loading} onClick={() => setPage(page - 1)}>
            上一页
          </button>
          <button type="button" className="btn" disabled={page >= pages || list.loading} onClick={() => setPage(page + 1)}>
            下一页
          </button>
        </div>
      )}
    </section>
  );
}

interface CardProps {
  n: Notification;
  busy: boolean;
  onRead: () => void;
  onOpen: () => void;
  onDelete: () => void;
  onAnswer: (accept: boolean) => void;
}

function NoticeCard({ n, busy, onRead, onOpen, onDelete, onAnswer }: CardProps) {
  const meta = noticeMeta(n.type);
  const kind = noticeKind(n);
  const title = n.title?.trim() || n.content?.trim() || '（无内容）';
  const bodyText = n.title?.trim() && n.content?.trim() ? n.content : null;
  return (
    <li className={`nt-card${n.read ? '' : ' unread'}`}>
      <span className={`nt-icon ${meta.color}`}>
        <NoticeIcon type={n.type} />
      </span>
      <div className="nt-card-main">
        <div className="nt-card-title">
          {!n.read && <span className="nt-dot" role="img" aria-label="未读" />}
          <span className="nt-card-text">
            <NameText name={title} wrap />
          </span>
          <span className={`nt-kind ${meta.color}`}>{meta.label}</span>
          <span className="nt-time">{formatRelative(n.created_at)}</span>
        </div>
        {bodyText && (
          <div className="nt-card-body">
            <NameText name={bodyText} wrap />
          </div>
        )}
        <div className="nt-card-actions">
          {n.invite_id ? (
            <>
              <button type="button" className="btn" disabled={busy} onClick={() => onAnswer(false)}>
                拒绝
              </button>
              <button type="button" className="btn primary" disabled={busy} onClick={() => onAnswer(true)}>
                同意
              </button>
            </>
          ) : n.read ? (
            kind !== 'none' && (
              <button type="button" className="btn" disabled={busy} onClick={onOpen}>
                {OPEN_READ[kind]}
              </button>
            )
          ) : (
            <button type="button" className="btn" disabled={busy} onClick={onRead}>
              标为已读{READ_AND[kind]}
            </button>
          )}
          <button type="button" className="btn" disabled={busy} onClick={onDelete}>
            删除
          </button>
        </div>
      </div>
    </li>
  );
}
