// The offer of a share link that reached the signed-in user from elsewhere (copied, or in the
// address): who shared what, the password when one is needed, and "不再提示".

import { useEffect, useState, type FormEvent } from 'react';
import { publicShareUrl, rememberShareTicket, shareApi, shareOpenFailureText, shareVerifyFailureText } from '@harbex/core';
import { Modal, Switch } from '@harbex/ui';
import './share.css';

export interface ShareOfferProps {
  token: string;
  link: string;
  onDismiss: (mute: boolean) => void;
  onOpen: (mute: boolean) => void;
}

interface Facts {
  name: string;
  from: string;
  needPassword: boolean;
}

export function ShareOfferDialog({ token, link, onDismiss, onOpen }: ShareOfferProps) {
  const [facts, setFacts] = useState<Facts | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [password, setPassword] = useState('');
  const [verifying, setVerifying] = useState(false);
  const [mute, setMute] = useState(false);

  useEffect(() => {
    let live = true;
    setLoading(true);
    setError('');
    setFacts(null);
    shareApi.access(token).then(
      (reply) => {
        if (!live) return;
        setFacts({ name: reply.node?.name ?? '', from: reply.share?.creator_name ?? '', needPassword: !!reply.share?.need_password });
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setError(shareOpenFailureText(failure));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [token]);

  const needPassword = !!facts?.needPassword;
  const blocked = loading || verifying || (!!error && !needPassword);

  const view = async (e?: FormEvent) => {
    e?.preventDefault();
    if (blocked) return;
    if (!needPassword) {
      onOpen(mute);
      return;
    }
    const typed = password.trim();
    if (!typed) {
      setError('请输入提取密码');
      return;
    }
    setError('');
    setVerifying(true);
    try {
      const { share_token: ticket } = await shareApi.verify(token, typed);
      rememberShareTicket(token, ticket);
      onOpen(mute);
    } catch (failure) {
      setError(shareVerifyFailureText(failure));
    } finally {
      setVerifying(false);
    }
  };

  const who = facts?.from ? `${facts.from} 分享的文件` : '分享的文件';
  const line = loading ? '正在确认分享内容…' : facts?.name ? `${who}：${facts.name}` : '要查看这条分享吗？';

  return (
    <Modal
      title="打开分享"
      onClose={() => onDismiss(mute)}
      className="share-offer"
      footer={
        <>
          <span className="share-mute">
            <Switch checked={mute} onChange={setMute} label="不再提示" />
            不再提示
          </span>
          <button type="button" className="btn" onClick={() => onDismiss(mute)}>
            取消
          </button>
          <button type="submit" form="share-offer-form" className="btn primary" disabled={blocked}>
            {verifying ? '正在验证…' : '查看'}
          </button>
        </>
      }
    >
      <form id="share-offer-form" onSubmit={(e) => void view(e)}>
        <p className="share-offer-line">{line}</p>
        <p className="share-offer-link">{link || publicShareUrl(token)}</p>
        {needPassword && (
          <label className="share-field">
            <span className="share-label">提取密码</span>
            <input className="input" type="password" autoFocus placeholder="请输入提取密码" value={password} onChange={(e) => setPassword(e.target.value)} />
          </label>
        )}
        {error && (
          <p className="share-error" role="alert">
            {error}
          </p>
        )}
      </form>
    </Modal>
  );
}
