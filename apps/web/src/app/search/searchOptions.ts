// The choices a search is refined by, in the order they are offered; the first is the default.

import type { SearchScope, SearchSort } from '@harbex/shared';

export const SEARCH_SCOPE_OPTIONS: readonly { value: SearchScope; label: string }[] = [
  { value: 'all', label: '我的文件 + 共享给我的' },
  { value: 'my', label: '只看我的文件' },
  { value: 'shared', label: '只看共享给我的' },
];

export const SEARCH_SORT_OPTIONS: readonly { value: SearchSort; label: string }[] = [
  { value: 'relevance', label: '相关度' },
  { value: 'mtime', label: '修改时间' },
  { value: 'size', label: '大小' },
  { value: 'name', label: '名称' },
];
