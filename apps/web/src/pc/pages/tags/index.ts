import type { PcPage } from '../types';
import { TagPage } from './TagPage';

export const tagsPage: PcPage = { View: TagPage, modes: () => true };
