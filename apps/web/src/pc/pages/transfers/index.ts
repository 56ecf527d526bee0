import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const TransfersPage = lazyView(() => import('./TransfersPage').then((m) => m.TransfersPage));

export const transfersPage: PcPage = {
  View: TransfersPage,
  enter: ({ reloadTasks, leaveSpaceRoot }) => {
    leaveSpaceRoot();
    reloadTasks();
  },
};
