// Open invitations into an organisation, for a user outside any; the first one is offered.

import { useCallback, useEffect, useRef, useState } from 'react';
import { identityApi, messageOf, type OrgInvite } from '@harbex/core';

export const INVITE_POLL_MS = 20000;

export function InviteBanner({ onAccepted }: { onAccepted: () => void }) {
  const [invites, setInvites] = useState<OrgInvite[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  // Only the newest poll may write, and an answer to an invitation outdates every poll that
  // started before it: such a poll may still list the invitation as pending.
  const seq = useRef(0);

  const load = useCallback(async () => {
    const mine = ++seq.current;
    let pending: OrgInvite[] = [];
    try {
      pending = (await identityApi.myInvites()).filter((i) => i.status === 'pending');
    } catch {
      // Shown as no invitation; the next poll asks again.
    }
    if (mine === seq.current) setInvites(pending);
  }, []);

  useEffect(() => {
    void load();
    const t = setInterval(() => void load(), INVITE_POLL_MS);
    return () => {
      clearInterval(t);
      seq.current += 1;
    };
  }, [load]);

  const first = invites[0];
  if (!first) return null;

  const accept = async () => {
    setBusy(true);
    setError('');
    seq.current += 1;
    try {
      await identityApi.acceptInvite(first.id);
      onAccepted();
    } catch (e) {
      setError(messageOf(e));
      setBusy(false);
    }
  };

  const reject = async () => {
    setBusy(true);
    setError('');
    seq.current += 1;
    try {
      await identityApi.rejectInvite(first.id);
      seq.current += 1;
      setInvites((list) => list.filter((i) => i.id !== first.id));
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="invite-banner" role="region" aria-label="组织邀请">
      <div className="invite-text">
        <b>
          {first.tenant_name} 邀请你加入 {first.dept_name}
        </b>
        <span>同意后个人文件会进入该组织，和其他普通用户的协作会关闭。拒绝则没有任何变化。</span>
        {error && <span className="invite-error">{error}</span>}
      </div>
      <button type="button" className="btn" disabled={busy} onClick={() => void reject()}>
        拒绝
      </button>
      <button type="button" className="btn primary" disabled={busy} onClick={() => void accept()}>
        同意
      </button>
    </div>
  );
}
