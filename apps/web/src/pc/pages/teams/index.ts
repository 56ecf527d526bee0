import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const TeamsPage = lazyView(() => import('./TeamsPage').then((m) => m.TeamsPage));

export const teamsPage: PcPage = {
  View: TeamsPage,
  browses: ({ space }) => !!space,
  modes: ({ space }) => !!space,
  uploadHere: ({ space }) => !!space,
  hiddenFor: ({ me }) => me.has_org === false,
  enter: ({ folder, space }) => {
    if (space) folder.enterRoot(space.root_node_id, space.name);
  },
};
