// The 我的 tab: the account card, the quota, account security with the way to the trash, and the
// settings the phone offers.

import { useEffect, useState } from 'react';
import type { SecurityKind } from '../../../app/identity/identityRules';
import { useMobile } from '../../frame/MobileContext';
import type { PaneProps } from '../../frame/types';
import { ChevronRightIcon } from '../../ui';
import { AccountCard } from './AccountCard';
import { QuotaCard } from './QuotaCard';
import { SecurityCard } from './SecurityCard';
import { SecuritySheet } from './SecuritySheet';
import { GeneralCard, NoticeCard } from './SettingsCards';
import './mine.css';

export function MinePane({ active, onChrome }: PaneProps) {
  const { me, push } = useMobile();
  // Each opening starts a fresh sheet: no typed address, code, password, countdown or preview;
  // only a sheet the system back set aside comes back as it was left.
  const [sheet, setSheet] = useState<{ kind: SecurityKind; opened: number; aside: boolean } | null>(null);
  const open = (kind: SecurityKind) =>
    setSheet((s) => (s?.aside && s.kind === kind ? { ...s, aside: false } : { kind, opened: (s?.opened ?? 0) + 1, aside: false }));
  const setAside = () => setSheet((s) => s && { ...s, aside: true });

  useEffect(() => {
    if (active) onChrome({ title: '我的' });
  }, [active, onChrome]);

  return (
    <div className="m-mine">
      <AccountCard onSecurity={open} />
      <QuotaCard quota={me.quota} />
      <h2 className="m-mine-section">账号与安全</h2>
      <SecurityCard onSecurity={open} />
      <div className="m-mine-card">
        <button type="button" className="m-mine-row" onClick={() => push({ id: 'trash' })}>
          <span className="m-mine-row-label">回收站</span>
          <span className="m-mine-row-value">
            <ChevronRightIcon size={18} />
          </span>
        </button>
      </div>
      <h2 className="m-mine-section">通用</h2>
      <GeneralCard />
      <h2 className="m-mine-section">通知</h2>
      <NoticeCard />
      {sheet && <SecuritySheet key={sheet.opened} kind={sheet.kind} hidden={sheet.aside} onClose={() => setSheet(null)} onSetAside={setAside} />}
    </div>
  );
}
