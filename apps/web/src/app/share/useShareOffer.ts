// One offered share link, for the offer of either interface: who shared what (asked once per
// token), the password when the share needs one, and "不再提示". The view only draws it.

import { useEffect, useState, type FormEvent } from 'react';
import { rememberShareTicket, shareApi, shareOpenFailureText, shareVerifyFailureText } from '@harbex/core';

interface Facts {
  name: string;
  from: string;
  needPassword: boolean;
}

export interface ShareOffer {
  loading: boolean;
  verifying: boolean;
  error: string;
  needPassword: boolean;
  password: string;
  setPassword: (text: string) => void;
  mute: boolean;
  setMute: (mute: boolean) => void;
  /** Nothing to open (yet): still asking, checking the password, or the share cannot be opened. */
  blocked: boolean;
  /** "{who} 分享的文件：{name}" once known. */
  line: string;
  /** Opens the share, checking the password first when it needs one. */
  view: (event?: FormEvent) => Promise<void>;
}

export function useShareOffer(token: string, onOpen: (mute: boolean) => void): ShareOffer {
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

  const view = async (event?: FormEvent) => {
    event?.preventDefault();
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
  return { loading, verifying, error, needPassword, password, setPassword, mute, setMute, blocked, line, view };
}
