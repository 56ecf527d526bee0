// The top bar's bell: the unread count, and a drawer of the unread notifications of the first
// page. It never raises an error dialog; a failed fetch shows its text in an empty drawer.

import { useEffect } from 'react';
import { formatRelative, noticeKind, noticeMeta, type Notification, type NoticeKind } from '@harbex/core';
import { badgeText, bellLabel, BellIcon, Drawer, NameText, useLatest } from '@harbex/ui';
import './notice.css';

export interface NotificationBellProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  items: readonly Notification[];
  unread: number;
  loading: boolean;
  error: string | null;
  onRefresh: () => void;
  onRead: (id: string) => void;
  onReadAll: () => void;
  onOpen?: (n: Notification) => void;
  onOpenAll?: () => void;
}

const ROW_TIPS: Readonly<Record<NoticeKind, string>> = {
  share: '点击标记已读，并在我收到的里查看',
  comment: '点击标记已读并查看评论',
  file: '点击标记已读并打开',
  none: '点击标记已读',
};

export const noticeText = (n: Notification) => n.content || n.title || '（无内容）';

export function NotificationBell(p: NotificationBellProps) {
  const { open, unread, onRefresh } = p;
  // Without a realtime connection the count may be minutes old: each opening asks once.
  const refresh = useLatest(onRefresh);
  useEffect(() => {
    if (open) refresh.current();
  }, [open, refresh]);

  return (
    <>
      <button
        type="button"
        className="icon-btn bell"
        aria-label={bellLabel(unread)}
        title={unread > 0 ? `通知（${unread} 条未读）` : '通知'}
        aria-expanded={open}
        onClick={() => p.onOpenChange(!open)}
      >
        <BellIcon />
        {unread > 0 && <span className="badge">{badgeText(unread)}</span>}
      </button>
      {open && <BellDrawer {...p} />}
    </>
  );
}

function BellDrawer({ onOpenChange, items, unread, loading, error, onRead, onReadAll, onOpen, onOpenAll }: NotificationBellProps) {
  const close = () => onOpenChange(false);
  const click = (n: Notification) => {
    if (!n.read) onRead(n.id);
    // Having read it stays the user's fact even when opening then fails.
    if (noticeKind(n) !== 'none' && onOpen) {
      onOpen(n);
      close();
    }
  };

  return (
    <Drawer
      title="通知"
      onClose={close}
      className="nt-drawer"
      actions={
        <>
          <button type="button" className="btn" disabled={unread === 0} onClick={onReadAll}>
            全部已读
          </button>
          {onOpenAll && (
            <button
              type="button"
              className="btn"
              onClick={() => {
                onOpenAll();
                close();
              }}
            >
              查看全部
            </button>
          )}
        </>
      }
    >
      {items.length === 0 ? (
        <div className="tx-empty">{loading ? '加载中…' : error || '暂无未读通知'}</div>
      ) : (
        <ul className="tx-entries nt-rows">
          {items.map((n) => {
            const meta = noticeMeta(n.type);
            return (
              <li key={n.id}>
                <button type="button" className={`nt-row${n.read ? '' : ' unread'}`} title={ROW_TIPS[noticeKind(n)]} onClick={() => click(n)}>
                  <span className={`nt-kind ${meta.color}`}>{meta.label}</span>
                  {!n.read && <span className="nt-dot" role="img" aria-label="未读" />}
                  <span className="nt-text">
                    <NameText name={noticeText(n)} />
                  </span>
                  <span className="nt-time">{formatRelative(n.created_at)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Drawer>
  );
}
