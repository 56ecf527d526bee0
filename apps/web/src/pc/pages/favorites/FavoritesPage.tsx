// "收藏": the starred files; unstarring one here shows at once and drops it on the next load.

import { nodeApi } from '@harbex/core';
import { FlatList } from '../../views/FlatList';

const loadStarred = async () => (await nodeApi.starred({ limit: 200 }))?.list ?? [];

export function FavoritesPage() {
  return <FlatList load={loadStarred} emptyText="还没有收藏，点文件右侧的 ☆ 就能收藏" />;
}
