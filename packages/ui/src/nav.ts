// The signed-in frame's pages and how the sidebar groups them.

export type NavKey =
  | 'files' | 'ask' | 'recent' | 'favorites' | 'follows' | 'teams' | 'shares'
  | 'notifications' | 'transfers' | 'trash' | 'settings' | 'shared' | 'sync' | 'tags';

export const NAV_LABELS: Readonly<Record<NavKey, string>> = {
  files: '我的文件',
  ask: '知识库',
  recent: '最近访问',
  favorites: '收藏',
  follows: '关注',
  teams: '团队空间',
  shares: '资源分享',
  notifications: '通知中心',
  transfers: '传输中心',
  trash: '回收站',
  settings: '设置',
  shared: '资源分享',
  sync: '同步与挂载',
  tags: '标签',
};

export interface NavEntry {
  key: NavKey;
  /** A feature switch of the user that must be on for the entry to show. */
  feature?: string;
}

export interface NavGroup {
  caption: string | null;
  entries: readonly NavEntry[];
}

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    caption: '文件与协作',
    entries: [{ key: 'files' }, { key: 'ask' }, { key: 'recent' }, { key: 'favorites' }, { key: 'follows' }, { key: 'teams' }, { key: 'shares' }],
  },
  { caption: '通知与回收', entries: [{ key: 'notifications' }, { key: 'transfers' }, { key: 'trash' }] },
  { caption: null, entries: [{ key: 'settings' }] },
];

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** The bell's name: it says the unread count its badge shows, so that hearing it tells as much. */
export function bellLabel(unread: number): string {
  return unread > 0 ? `通知 ${unread} 条未读` : '通知';
}
