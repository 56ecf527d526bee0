// The shares overlay: the shares the user sent and those shared with them, a form that opens a
// pasted link, and the public share page embedded for a share opened here. The overlay stays
// mounted while hidden, so its segment and lists survive a pushed screen.

import { forwardRef, Fragment, useEffect, useImperativeHandle, useRef, useState } from 'react';
import {
  formatDateTime,
  formatRelative,
  isExpiredShare,
  messageOf,
  nodeApi,
  shareApi,
  shareTokenFromText,
  type Share,
  type ShareInboxItem,
  type ShareInboxListData,
} from '@harbex/core';
import { NameText, useLoader } from '@harbex/ui';
import { badgeText } from '../../frame/counts';
import { useMobile } from '../../frame/MobileContext';
import type { BackHandle, SharesPaneProps, ShareSegment } from '../../frame/types';
import { EmptyState, FailState, Seg, SkeletonList } from '../../ui';
import { PublicShare } from './PublicShare';
import './share.css';

const PAGE = { page: 1, page_size: 50 } as const;
const NO_INBOX: ShareInboxListData = { list: [], unread_count: 0, total: 0, has_more: false };
const SEGMENTS = [
  { id: 'sent', label: '我发出的' },
  { id: 'inbox', label: '共享给我' },
] as const;

export const SharesPane = forwardRef<BackHandle, SharesPaneProps>(function SharesPane({ openedShare, segment: asked }, ref) {
  const { shareUnread } = useMobile();
  const [segment, setSegment] = useState<ShareSegment>(asked.name);
  const [openToken, setOpenToken] = useState<string | null>(null);
  const shareBack = useRef<(() => boolean) | null>(null);

  useEffect(() => {
    setSegment(asked.name);
  }, [asked]);
  useEffect(() => {
    if (openedShare) setOpenToken(openedShare);
  }, [openedShare]);

  useImperativeHandle(
    ref,
    () => ({
      back: () => {
        if (!openToken) return false;
        // Inside a shared folder the step goes up first; at its top it leaves the share.
        if (shareBack.current?.()) return true;
        setOpenToken(null);
        return true;
      },
    }),
    [openToken],
  );

  if (openToken) {
    return (
      <div className="m-shares">
        <PublicShare key={openToken} token={openToken} embedded onExit={() => setOpenToken(null)} backStep={shareBack} />
      </div>
    );
  }
  return (
    <div className="m-shares">
      <div className="m-shares-seg">
        <Seg value={segment} options={SEGMENTS} onChange={setSegment} label="分享列表" />
        {shareUnread > 0 && (
          <span className="m-shares-badge" role="img" aria-label={`${shareUnread} 条未读`}>
            {badgeText(shareUnread)}
          </span>
        )}
      </div>
      {segment === 'sent' ? <SentList /> : <InboxList onOpen={setOpenToken} />}
    </div>
  );
});

function SentList() {
  const { listsEpoch, push, confirm, toast, locate } = useMobile();
  const sent = useLoader(async () => (await shareApi.list(PAGE)).list ?? [], [listsEpoch], { initial: [] as Share[] });

  const revoke = async (share: Share) => {
    if (!(await confirm('撤销分享', '链接会马上失效。', '撤销', true))) return;
    try {
      await shareApi.revoke(share.id);
      toast('已撤销');
      void sent.reload();
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  };
  const openFolder = async (share: Share) => {
    try {
      locate(await nodeApi.get(share.node_id));
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  };

  if (sent.loading && !sent.current) return <SkeletonList rows={6} />;
  if (sent.error) return <FailState text={sent.error} onRetry={() => void sent.reload()} />;
  if (sent.data.length === 0) return <EmptyState text="还没有发出的分享" />;
  return (
    <ul className="m-share-list" aria-label="我发出的">
      {sent.data.map((share) => {
        const active = share.status === 'active' && !isExpiredShare(share);
        return (
          <li key={share.id} className={active ? 'm-share-row' : 'm-share-row dim'}>
            <button type="button" className="m-share-main" onClick={() => void openFolder(share)}>
              <span className="m-share-name">
                <NameText name={share.node_name || '文件'} />
              </span>
              <span className="m-share-meta">
                {sentLine(share).map((piece, i) => (
                  <Fragment key={i}>
                    {i > 0 && ' · '}
                    {/* The line breaks between pieces, never inside one ("0 次浏览"). */}
                    <span className="m-share-bit">{piece}</span>
                  </Fragment>
                ))}
                {isExpiredShare(share) && <span className="m-share-tag">已过期</span>}
              </span>
            </button>
            <span className="m-share-acts">
              {share.status !== 'revoked' && (
                <button type="button" className="m-share-act" onClick={() => push({ id: 'shareForm', share })}>
                  编辑
                </button>
              )}
              <button type="button" className="m-share-act" onClick={() => push({ id: 'shareLog', share })}>
                记录
              </button>
              {share.status === 'active' && (
                <button type="button" className="m-share-act danger" onClick={() => void revoke(share)}>
                  撤销
                </button>
              )}
            </span>
          </li>
        );
      })}
    </ul>
  );
}

/** The pieces of a sent share's line, shown joined by " · ". */
function sentLine(share: Share): string[] {
  const scope = share.internal_only ? '企业内部' : '外链';
  const when = share.status === 'revoked' ? '已撤销' : share.expire_at ? formatDateTime(share.expire_at) : '长期';
  return [scope, when, ...(share.password_set ? ['有密码'] : []), `${share.access_count ?? 0} 次浏览`];
}

function InboxList({ onOpen }: { onOpen: (token: string) => void }) {
  const { listsEpoch, toast, setShareUnread } = useMobile();
  const [link, setLink] = useState('');
  const inbox = useLoader(async () => await shareApi.inbox(PAGE), [listsEpoch], {
    initial: NO_INBOX,
    onLoaded: (data) => setShareUnread(data.unread_count ?? 0),
  });

  const openItem = async (item: ShareInboxItem) => {
    try {
      if (!item.read) {
        await shareApi.read(item.share_id);
        void inbox.reload();
      }
      const share = await shareApi.get(item.share_id);
      onOpen(share.token);
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  };
  const openLink = () => {
    const token = shareTokenFromText(link, true);
    if (!token) {
      toast('这不是分享链接', 'warn');
      return;
    }
    setLink('');
    onOpen(token);
  };

  const rows = inbox.data.list ?? [];
  let body;
  if (inbox.loading && !inbox.current) body = <SkeletonList rows={6} />;
  else if (inbox.error) body = <FailState text={inbox.error} onRetry={() => void inbox.reload()} />;
  else if (rows.length === 0) body = <EmptyState text="还没有收到的共享" />;
  else
    body = (
      <ul className="m-share-list" aria-label="共享给我">
        {rows.map((item) => (
          <li key={item.share_id} className={item.read ? 'm-share-row' : 'm-share-row unread'}>
            <button type="button" className="m-share-main" onClick={() => void openItem(item)}>
              <span className="m-share-name">
                <NameText name={item.node_name || '共享文件'} />
              </span>
              <span className="m-share-meta">
                {item.sender_name || '同事'} · {formatRelative(item.created_at)}
                {!item.read && ' · 未读'}
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  return (
    <>
      <form
        className="m-share-paste"
        onSubmit={(e) => {
          e.preventDefault();
          openLink();
        }}
      >
        <input className="m-input" aria-label="分享链接" placeholder="粘贴分享链接" value={link} onChange={(e) => setLink(e.target.value)} />
        <button type="submit" className="m-btn primary">
          打开
        </button>
      </form>
      {body}
    </>
  );
}
