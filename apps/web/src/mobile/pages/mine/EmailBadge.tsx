// The e-mail address's badge: not bound, waiting for verification, or verified.

import type { EmailState } from '../../../app/identity/identityRules';

const TEXT: Readonly<Record<EmailState, string>> = { none: '未绑定', unverified: '未验证 · 去验证', verified: '已验证' };

export function EmailBadge({ state, onOpen }: { state: EmailState; onOpen?: () => void }) {
  const className = `m-mail-badge m-mail-badge-${state}`;
  if (!onOpen) return <span className={className}>{TEXT[state]}</span>;
  return (
    <button type="button" className={className} onClick={onOpen}>
      {TEXT[state]}
    </button>
  );
}
