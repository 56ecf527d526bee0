// The wide-screen pages, keyed by their navigation key. A page is added by its folder and one
// entry here; a key without an entry is neither offered in the sidebar nor reachable from the
// shell, a deep link or a notification.

import type { NavKey } from '@harbex/ui';
import { askPage } from './ask';
import { favoritesPage } from './favorites';
import { filesPage } from './files';
import { followsPage } from './follows';
import { notificationsPage } from './notifications';
import { recentPage } from './recent';
import { sharedPage, sharesPage } from './shares';
import { settingsPage } from './settings';
import { tagsPage } from './tags';
import { teamsPage } from './teams';
import { transfersPage } from './transfers';
import { trashPage } from './trash';
import type { HostFacts, PcPage } from './types';

export const PAGES: Readonly<Partial<Record<NavKey, PcPage>>> = {
  files: filesPage,
  ask: askPage,
  recent: recentPage,
  favorites: favoritesPage,
  teams: teamsPage,
  transfers: transfersPage,
  settings: settingsPage,
  shares: sharesPage,
  shared: sharedPage,
  follows: followsPage,
  notifications: notificationsPage,
  trash: trashPage,
  tags: tagsPage,
};

/** The page of a key, when it is registered and the user and host may see it. */
export function pageFor(key: NavKey, host: HostFacts, pages = PAGES): PcPage | null {
  const page = pages[key];
  return page && !page.hiddenFor?.(host) ? page : null;
}

/** The keys the sidebar must leave out. */
export function hiddenKeys(all: readonly NavKey[], host: HostFacts, pages = PAGES): NavKey[] {
  return all.filter((key) => !pageFor(key, host, pages));
}

/** The page a location hash opens, if any page claims it. */
export function pageOfHash(hash: string, host: HostFacts, pages = PAGES): NavKey | null {
  for (const [key, page] of Object.entries(pages) as [NavKey, PcPage][]) {
    if (page.routes?.includes(hash) && !page.hiddenFor?.(host)) return key;
  }
  return null;
}
