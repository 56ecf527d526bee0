// The team spaces the user belongs to; choosing one browses its folders in the folder page.

import { spaceApi, type Space } from '@harbex/core';
import { ListState, useLoader } from '@harbex/ui';
import { useLists } from '../../../app/frame/FrameContext';

const NONE: Space[] = [];

export function SpacesView({ onEnter, onCount }: { onEnter: (space: Space) => void; onCount?: (n: number) => void }) {
  const { epoch } = useLists();
  const spaces = useLoader(
    async () => {
      const data = await spaceApi.list(1, 100);
      return Array.isArray(data?.list) ? data.list : NONE;
    },
    [epoch],
    { initial: NONE, onLoaded: (list) => onCount?.(list.length) },
  );
  const first = spaces.loading && spaces.data.length === 0;

  return (
    <ListState loading={first} error={spaces.error} onRetry={() => void spaces.reload()} empty={spaces.data.length === 0} emptyText="还没有加入任何团队空间">
      <div className="spaces-grid" role="list" aria-label="团队空间">
        {spaces.data.map((s) => (
          <button type="button" role="listitem" key={s.id} className="space-card" onClick={() => onEnter(s)}>
            <span className="space-name">{s.name}</span>
            {typeof s.member_count === 'number' && <span className="space-meta">{s.member_count} 名成员</span>}
          </button>
        ))}
      </div>
    </ListState>
  );
}
