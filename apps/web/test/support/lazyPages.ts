// The pages that arrive as their own chunk the first time they are shown: the wide screen's
// `lazyView` pages and the phone's lazily loaded screens. A test that draws one awaits these
// modules before it renders, so the page is there as soon as React asks for it and no assertion
// races the module loader, which on a busy machine can take longer than any `findBy` waits.

/** The modules behind every `lazyView(...)` in a page folder's `index.ts`. */
const PC_PAGE_MODULES = [
  () => import('../../src/pc/pages/ask/AskPage'),
  () => import('../../src/pc/pages/follows/FollowsPage'),
  () => import('../../src/pc/pages/notifications/NotificationsPage'),
  () => import('../../src/pc/pages/settings/SettingsPage'),
  () => import('../../src/pc/pages/shares/SharesPage'),
  () => import('../../src/pc/pages/teams/TeamsPage'),
  () => import('../../src/pc/pages/transfers/TransfersPage'),
  () => import('../../src/pc/pages/trash/TrashPage'),
];

/** The modules behind the phone's `lazy(...)` screens and panes. */
const MOBILE_SCREEN_MODULES = [
  () => import('../../src/mobile/frame/LoginPage'),
  () => import('../../src/mobile/frame/PasswordPage'),
  () => import('../../src/mobile/pages/ask/AskPane'),
  () => import('../../src/mobile/pages/preview/PreviewScreen'),
  () => import('../../src/mobile/pages/preview/OfficeEditScreen'),
];

async function loadAll(modules: readonly (() => Promise<unknown>)[]): Promise<void> {
  await Promise.all(modules.map((load) => load()));
}

/** Loads the wide-screen pages' chunks; the frame's pages then draw without waiting on them. */
export const loadPcPages = (): Promise<void> => loadAll(PC_PAGE_MODULES);

/** Loads the phone's lazily loaded screens. */
export const loadMobileScreens = (): Promise<void> => loadAll(MOBILE_SCREEN_MODULES);
