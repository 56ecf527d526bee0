import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const SharesPage = lazyView(() => import('./SharesPage').then((m) => m.SharesPage));

/** "资源分享"; the frame opens it on the sent tab and looks at the clipboard for a copied link. */
export const sharesPage: PcPage = {
  View: SharesPage,
  enter: ({ leaveSpaceRoot, shares }) => {
    leaveSpaceRoot();
    shares?.show('sent');
    shares?.look();
  },
};

/** The received shares (a notification's way in); it has no entry of its own in the sidebar. */
export const sharedPage: PcPage = {
  View: SharesPage,
  enter: ({ leaveSpaceRoot, shares }) => {
    leaveSpaceRoot();
    shares?.show('received');
  },
};
