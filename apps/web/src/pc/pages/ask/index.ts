import type { PcPage } from '../types';
import { AskPage } from './AskPage';

/** Offered only to users whose tenant switched the assistant on. */
export const askPage: PcPage = {
  View: AskPage,
  keepMounted: true,
  hiddenFor: ({ me }) => me.ai_qa !== 'enabled',
};
