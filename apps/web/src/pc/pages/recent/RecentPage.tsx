// "最近访问": what the user last previewed, downloaded or edited, newest first. The service records
// it as a side effect and may miss an access now and then: a convenience, not an audit record.

import { recentApi } from '@harbex/core';
import { FlatList } from '../../views/FlatList';

export const RECENT_LIMIT = 50;

const loadRecent = async () => (await recentApi.list({ limit: RECENT_LIMIT }))?.list ?? [];

export function RecentPage() {
  return <FlatList load={loadRecent} emptyText="还没有访问记录，预览或下载过的文件会出现在这里" />;
}
