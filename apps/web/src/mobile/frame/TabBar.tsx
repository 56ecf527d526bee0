// The tab bar "主导航": the tabs this user has, the AI orb between the two space tabs, and the
// badges (unread incoming shares on 常用; the orb's mark while its overlay is closed).

import { Fragment } from 'react';
import { badgeText } from './counts';
import { OrbIcon, TabIcon } from './tabIcons';
import type { AskMark, TabKey } from './types';

export const TAB_LABELS: Readonly<Record<TabKey, string>> = { home: '常用', personal: '个人空间', team: '团队空间', mine: '我的' };

export interface TabBarProps {
  tabs: readonly TabKey[];
  current: TabKey;
  onTab: (tab: TabKey) => void;
  shareUnread: number;
  /** The orb is offered only where the AI overlay exists. */
  onOrb?: () => void;
  askMark: AskMark;
  askOpen: boolean;
}

export function TabBar({ tabs, current, onTab, shareUnread, onOrb, askMark, askOpen }: TabBarProps) {
  const orb = onOrb && (
    <button type="button" className="m-orb" aria-label="知识库" onClick={onOrb}>
      <OrbIcon />
      {!askOpen && askMark === 'busy' && <span className="m-dot live" data-testid="orb-live" />}
      {!askOpen && askMark === 'done' && <span className="m-count m-orb-done" data-testid="orb-done" />}
    </button>
  );
  // The orb sits after 个人空间, or where it would be when that tab is missing.
  const orbAfter = tabs.includes('personal') ? 'personal' : tabs.includes('home') ? 'home' : null;
  return (
    <nav className="m-tabbar" aria-label="主导航">
      {!orbAfter && orb}
      {tabs.map((tab) => (
        <Fragment key={tab}>
          <button type="button" className={tab === current ? 'm-tab on' : 'm-tab'} aria-current={tab === current ? 'page' : undefined} onClick={() => onTab(tab)}>
            <span className="m-tab-icon">
              <TabIcon tab={tab} />
              {tab === 'home' && shareUnread > 0 && <span className="m-count">{badgeText(shareUnread)}</span>}
            </span>
            <span className="m-tab-label">{TAB_LABELS[tab]}</span>
          </button>
          {tab === orbAfter && orb}
        </Fragment>
      ))}
    </nav>
  );
}
