import type { PcPage } from '../types';
import { TrashPage } from './TrashPage';

export const trashPage: PcPage = { View: TrashPage, routes: ['#/trash'] };
