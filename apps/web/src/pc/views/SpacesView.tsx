// The team spaces the user belongs to; choosing one browses its folders in the file view.

import { useEffect, useState } from 'react';
import { messageOf, spaceApi, type Space } from '@harbex/core';
import { EmptyError } from './FileViews';

export function SpacesView({ onEnter, onCount }: { onEnter: (space: Space) => void; onCount?: (n: number) => void }) {
  const [spaces, setSpaces] = useState<Space[] | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    spaceApi
      .list(1, 100)
      .then((data) => {
        if (!live) return;
        const list = Array.isArray(data?.list) ? data.list : [];
        setSpaces(list);
        onCount?.(list.length);
      })
      .catch((e) => live && setError(messageOf(e)));
    return () => {
      live = false;
    };
    // Loaded once per mount; the frame remounts this view to reload it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (error) return <EmptyError error={error} />;
  if (!spaces) return <div className="file-waiting" aria-busy="true" aria-label="正在加载" />;
  if (spaces.length === 0) {
    return (
      <div className="file-empty">
        <div className="empty-text">还没有加入任何团队空间</div>
      </div>
    );
  }
  return (
    <div className="spaces-grid" role="list" aria-label="团队空间">
      {spaces.map((s) => (
        <button type="button" role="listitem" key={s.id} className="space-card" onClick={() => onEnter(s)}>
          <span className="space-name">{s.name}</span>
          {typeof s.member_count === 'number' && <span className="space-meta">{s.member_count} 名成员</span>}
        </button>
      ))}
    </div>
  );
}
