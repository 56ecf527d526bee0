import type { PcPage } from '../types';
import { TransfersPage } from './TransfersPage';

export const transfersPage: PcPage = {
  View: TransfersPage,
  enter: ({ reloadTasks, leaveSpaceRoot }) => {
    leaveSpaceRoot();
    reloadTasks();
  },
};
