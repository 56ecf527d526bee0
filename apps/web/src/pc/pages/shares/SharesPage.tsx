// "资源分享": the shares the user sent and the shares the user received, with the bar in which a
// pasted link is opened inside the client; a received share opened here replaces the lists
// until the user goes back.

import { useState, type FormEvent } from 'react';
import { badgeText, inOwnDrive } from '@harbex/ui';
import { messageOf, nodeApi, shareApi, shareTokenFromText, spaceApi, type Share } from '@harbex/core';
import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { useConfirm, useCurrentFolder, useLists, useNavigator, usePreview, useSignedIn, useToastFn } from '../../../app/frame/FrameContext';
import { useShares, type SharesTab } from '../../../app/share/useSharesState';
import { useSpaceBrowsing } from '../../frame/PcFrameContext';
import { InboxView } from '../inbox';
import { ShareAccessScreen } from '../../share';
import { SentShares } from './SentShares';
import './shares.css';

function OpenShareBar({ onOpen, onWarn }: { onOpen: (token: string) => void; onWarn: (text: string) => void }) {
  const [text, setText] = useState('');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const token = shareTokenFromText(text, true);
    if (!token) {
      onWarn('这不是分享链接');
      return;
    }
    setText('');
    onOpen(token);
  };
  return (
    <form className="open-share-bar" onSubmit={submit}>
      <input className="input" aria-label="分享链接" placeholder="粘贴分享链接，在当前账号里打开" value={text} onChange={(e) => setText(e.target.value)} />
      <button type="submit" className="btn primary">
        打开
      </button>
    </form>
  );
}

export function SharesPage() {
  const shares = useShares();
  const toast = useToastFn();
  const confirm = useConfirm();
  const lists = useLists();
  const { me } = useSignedIn();
  const folder = useCurrentFolder();
  const navigator = useNavigator();
  const preview = usePreview();
  const space = useSpaceBrowsing();
  const [inboxReload, setInboxReload] = useState(0);
  const [readingAll, setReadingAll] = useState(false);

  if (shares.openToken) return <ShareAccessScreen key={shares.openToken} token={shares.openToken} embedded onExit={shares.closeEmbedded} />;

  const setTab = (tab: SharesTab) => shares.setTab(tab);
  const readAll = async () => {
    setReadingAll(true);
    try {
      await shareApi.readAll();
      shares.setUnread(0);
      setInboxReload((n) => n + 1);
      toast('已全部标为已读', 'ok');
    } catch (failure) {
      toast(messageOf(failure), 'err');
    } finally {
      setReadingAll(false);
    }
  };

  // An own share is found in the user's drive or in its team space, never through the link page.
  const openOwn = async (share: Share) => {
    try {
      const node = await nodeApi.get(share.node_id);
      if (node.space_id && node.space_id !== '0') {
        space.enter(await spaceApi.get(node.space_id));
        await folder.locate(node);
      } else {
        if (space.space) {
          space.leave();
          folder.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL);
        }
        await folder.locate(node, inOwnDrive(node, me.id));
        navigator.showFiles();
      }
      navigator.endSearch();
      preview.close();
    } catch (failure) {
      toast(messageOf(failure), 'err');
    }
  };

  return (
    <div className="shares-page">
      <div className="shares-tabs">
        <div className="shares-tablist" role="tablist" aria-label="资源分享">
          <button type="button" role="tab" aria-selected={shares.tab === 'sent'} className={shares.tab === 'sent' ? 'on' : ''} onClick={() => setTab('sent')}>
            我分享的
          </button>
          <button type="button" role="tab" aria-selected={shares.tab === 'received'} className={shares.tab === 'received' ? 'on' : ''} onClick={() => setTab('received')}>
            我收到的
            {shares.unread > 0 && (
              <span className="badge">
                {badgeText(shares.unread)}
                <span className="sr-only"> 条未读</span>
              </span>
            )}
          </button>
        </div>
        <button type="button" className="btn shares-read-all" disabled={readingAll || shares.unread === 0} onClick={() => void readAll()}>
          {readingAll ? '处理中…' : '全部已读'}
        </button>
      </div>
      {shares.tab === 'sent' ? (
        <SentShares
          epoch={lists.epoch}
          onToast={toast}
          confirm={confirm}
          onOpen={(s) => void openOwn(s)}
          hasOrg={me.has_org !== false}
          fileWatermark={!!me.file_watermark}
        />
      ) : (
        <>
          <OpenShareBar onOpen={shares.openEmbedded} onWarn={(t) => toast(t, 'warn')} />
          <InboxView onToast={toast} epoch={lists.epoch + inboxReload} onUnreadChange={shares.setUnread} onOpenShare={shares.openEmbedded} />
        </>
      )}
    </div>
  );
}
