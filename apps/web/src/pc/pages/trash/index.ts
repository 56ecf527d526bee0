import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const TrashPage = lazyView(() => import('./TrashPage').then((m) => m.TrashPage));

export const trashPage: PcPage = { View: TrashPage, routes: ['#/trash'] };
