// The access record of one sent share: how often it was opened, downloaded and saved, and who
// did it, newest first, fifty entries a page.

import { useEffect, useRef, useState } from 'react';
import { formatDateTime, messageOf, shareApi, type Share, type ShareAccessLogItem, type ShareStats } from '@harbex/core';
import { Modal, type ToastKind } from '@harbex/ui';

export const LOG_PAGE_SIZE = 50;
const ACTION_LABEL: Readonly<Record<string, string>> = { view: '打开', download: '下载', save: '转存' };

export interface ShareAccessDialogProps {
  share: Share;
  onClose: () => void;
  onToast: (text: string, kind?: ToastKind) => void;
}

export function ShareAccessDialog({ share, onClose, onToast }: ShareAccessDialogProps) {
  const [stats, setStats] = useState<ShareStats | null>(null);
  const [items, setItems] = useState<ShareAccessLogItem[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const [more, setMore] = useState(false);
  const [error, setError] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    Promise.all([shareApi.stats(share.id), shareApi.accessLog(share.id, { page: 1, page_size: LOG_PAGE_SIZE })]).then(
      ([s, log]) => {
        if (!alive.current) return;
        setStats(s);
        setItems(log.list ?? []);
        setHasMore(!!log.has_more);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!alive.current) return;
        setError(messageOf(failure));
        setLoading(false);
      },
    );
    return () => {
      alive.current = false;
    };
  }, [share.id]);

  const loadMore = async () => {
    setMore(true);
    try {
      const log = await shareApi.accessLog(share.id, { page: Math.floor(items.length / LOG_PAGE_SIZE) + 1, page_size: LOG_PAGE_SIZE });
      if (!alive.current) return;
      setItems((list) => [...list, ...(log.list ?? [])]);
      setHasMore(!!log.has_more);
    } catch (failure) {
      if (alive.current) onToast(messageOf(failure), 'err');
    } finally {
      if (alive.current) setMore(false);
    }
  };

  const name = share.node_name || share.node_id;
  return (
    <Modal title={`访问记录 · ${name}`} wide onClose={onClose} className="share-log">
      {loading ? (
        <p className="shares-empty">加载中…</p>
      ) : error ? (
        <p className="shares-empty err">{error}</p>
      ) : (
        <>
          <div className="share-figures">
            <div>
              <b>{stats?.views ?? 0}</b>
              <span>打开</span>
            </div>
            <div>
              <b>{stats?.downloads ?? 0}</b>
              <span>下载</span>
            </div>
            <div>
              <b>{stats?.saves ?? 0}</b>
              <span>转存</span>
            </div>
          </div>
          {items.length === 0 ? (
            <p className="shares-empty">还没有访问</p>
          ) : (
            <ul className="share-log-list">
              {items.map((item, i) => {
                const who = item.visitor_name || '匿名访客';
                return (
                  <li key={`${item.at}:${i}`} className="share-log-row">
                    <span className="share-log-action">{ACTION_LABEL[item.action] ?? item.action}</span>
                    <span className="share-log-who" title={who}>
                      {who}
                    </span>
                    {item.visitor_ip && <span className="share-log-ip">{item.visitor_ip}</span>}
                    <span className="share-log-time">{formatDateTime(item.at)}</span>
                  </li>
                );
              })}
            </ul>
          )}
          {hasMore && (
            <button type="button" className="btn" disabled={more} onClick={() => void loadMore()}>
              {more ? '加载中…' : '加载更多'}
            </button>
          )}
        </>
      )}
    </Modal>
  );
}
