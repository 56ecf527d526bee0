// The offer of a share link that reached the signed-in user from elsewhere (copied, or in the
// address): who shared what, the password when one is needed, and "不再提示".

import { publicShareUrl } from '@harbex/core';
import { Modal, Switch } from '@harbex/ui';
import { useShareOffer } from '../../app/share/useShareOffer';
import './share.css';

export interface ShareOfferProps {
  token: string;
  link: string;
  onDismiss: (mute: boolean) => void;
  onOpen: (mute: boolean) => void;
}

export function ShareOfferDialog({ token, link, onDismiss, onOpen }: ShareOfferProps) {
  const offer = useShareOffer(token, onOpen);
  const { mute } = offer;

  return (
    <Modal
      title="打开分享"
      onClose={() => onDismiss(mute)}
      className="share-offer"
      footer={
        <>
          <span className="share-mute">
            <Switch checked={mute} onChange={offer.setMute} label="不再提示" />
            不再提示
          </span>
          <button type="button" className="btn" onClick={() => onDismiss(mute)}>
            取消
          </button>
          <button type="submit" form="share-offer-form" className="btn primary" disabled={offer.blocked}>
            {offer.verifying ? '正在验证…' : '查看'}
          </button>
        </>
      }
    >
      <form id="share-offer-form" onSubmit={(e) => void offer.view(e)}>
        <p className="share-offer-line">{offer.line}</p>
        <p className="share-offer-link">{link || publicShareUrl(token)}</p>
        {offer.needPassword && (
          <label className="share-field">
            <span className="share-label">提取密码</span>
            <input className="input" type="password" autoFocus placeholder="请输入提取密码" value={offer.password} onChange={(e) => offer.setPassword(e.target.value)} />
          </label>
        )}
        {offer.error && (
          <p className="share-error" role="alert">
            {offer.error}
          </p>
        )}
      </form>
    </Modal>
  );
}
