// "最近访问": the files the user opened last, newest first.

import { recentApi } from '@harbex/core';
import { FlatList } from '../../views/FlatList';

const loadRecent = async () => (await recentApi.list({ limit: 100 }))?.list ?? [];

export function RecentPage() {
  return <FlatList load={loadRecent} emptyText="最近没有访问过文件" />;
}
