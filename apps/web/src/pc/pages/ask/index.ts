import type { PcPage } from '../types';
import { lazyView } from '../lazyView';

const AskPage = lazyView(() => import('./AskPage').then((m) => m.AskPage));

/** Offered only to users whose tenant switched the assistant on. */
export const askPage: PcPage = {
  View: AskPage,
  keepMounted: true,
  hiddenFor: ({ me }) => me.ai_qa !== 'enabled',
};
