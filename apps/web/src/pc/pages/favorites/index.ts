import type { PcPage } from '../types';
import { FavoritesPage } from './FavoritesPage';

export const favoritesPage: PcPage = { View: FavoritesPage, modes: () => true };
