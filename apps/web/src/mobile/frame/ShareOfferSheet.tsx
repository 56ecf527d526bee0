// The offer of a share link that reached the signed-in user from elsewhere (the address, or a
// copied link): who shared what, the password when one is needed, and "不再提示".

import { publicShareUrl } from '@harbex/core';
import { useShareOffer } from '../../app/share/useShareOffer';
import { Sheet, SwitchRow } from '../ui';

export interface ShareOfferSheetProps {
  token: string;
  link: string;
  onDismiss: (mute: boolean) => void;
  onOpen: (mute: boolean) => void;
}

export function ShareOfferSheet({ token, link, onDismiss, onOpen }: ShareOfferSheetProps) {
  const offer = useShareOffer(token, onOpen);
  return (
    <Sheet title="打开分享" onClose={() => onDismiss(offer.mute)} className="m-offer">
      <form onSubmit={(e) => void offer.view(e)}>
        <p className="m-offer-line">{offer.line}</p>
        <p className="m-offer-link">{link || publicShareUrl(token)}</p>
        {offer.needPassword && (
          <input
            className="m-prompt-input"
            type="password"
            autoFocus
            aria-label="提取密码"
            placeholder="请输入提取密码"
            value={offer.password}
            onChange={(e) => offer.setPassword(e.target.value)}
          />
        )}
        {offer.error && (
          <p className="m-offer-error" role="alert">
            {offer.error}
          </p>
        )}
        <SwitchRow label="不再提示" on={offer.mute} onChange={offer.setMute} />
        <div className="m-confirm-btns">
          <button type="button" className="m-btn" onClick={() => onDismiss(offer.mute)}>
            取消
          </button>
          <button type="submit" className="m-btn primary" disabled={offer.blocked}>
            {offer.verifying ? '正在验证…' : '查看'}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
