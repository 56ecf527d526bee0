// Who opened a sent share: the totals (left out when they cannot be read) and the first 50
// visits; a log that cannot be read shows as empty.

import { formatDateTime, shareApi, type Share, type ShareAccessLogItem, type ShareStats } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import { EmptyState, Page, SkeletonList } from '../../ui';
import './share.css';

const ACTION_TEXT: Readonly<Record<string, string>> = { download: '下载', save: '保存', view: '查看' };
const NO_LOG: ShareAccessLogItem[] = [];

export function ShareLogScreen({ share, onBack }: { share: Share; onBack: () => void }) {
  const stats = useLoader<ShareStats | null>(() => shareApi.stats(share.id), [share.id], { initial: null });
  const log = useLoader(async () => (await shareApi.accessLog(share.id, { page: 1, page_size: 50 })).list ?? NO_LOG, [share.id], { initial: NO_LOG });
  const s = stats.data;
  return (
    <Page title="访问记录" onBack={onBack}>
      {s && (
        <p className="m-share-stats">
          查看 {s.views} · 下载 {s.downloads} · 保存 {s.saves}
        </p>
      )}
      {log.loading && !log.current ? (
        <SkeletonList rows={5} />
      ) : log.data.length === 0 ? (
        <EmptyState text="还没有访问记录" />
      ) : (
        <ul className="m-share-log" aria-label="访问记录">
          {log.data.map((item, i) => (
            <li key={`${item.at}:${i}`}>
              <span>
                {item.visitor_name || '访客'} · {ACTION_TEXT[item.action] ?? '查看'}
              </span>
              <small>{formatDateTime(item.at)}</small>
            </li>
          ))}
        </ul>
      )}
    </Page>
  );
}
