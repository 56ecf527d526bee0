// The user's tags as pills: a tap opens the tag's files, "×" removes the tag after saying what
// that does to the files that carry it, and the last pill creates a tag.

import { useEffect, useState } from 'react';
import { NameText } from '@harbex/ui';
import { useMobile } from '../../frame/MobileContext';
import { NewTagSheet } from '../tags';
import { CloseIcon, Page } from '../../ui';
import { removeUserTag } from './removeUserTag';
import './lists.css';

export function TagsScreen({ onBack }: { onBack: () => void }) {
  const api = useMobile();
  const [creating, setCreating] = useState(false);
  // Like every stack screen, it loads when it opens: tags made on another device show at once.
  const { reloadTags } = api;
  useEffect(() => reloadTags(), [reloadTags]);
  return (
    <Page title="标签" onBack={onBack} className="m-list-screen">
      <div className="m-tag-pills">
        {api.tags.map((tag) => (
          <span key={tag.name} className="m-tag-pill" style={{ borderColor: `${tag.color}55`, color: tag.color, background: `${tag.color}14` }}>
            <button type="button" className="m-tag-pill-name" onClick={() => api.push({ id: 'tag', name: tag.name })}>
              <NameText name={tag.name} />
            </button>
            <button type="button" className="m-tag-pill-x" aria-label="移除" onClick={() => void removeUserTag(api, tag.name)}>
              <CloseIcon size={14} />
            </button>
          </span>
        ))}
        <span className="m-tag-pill new">
          <button type="button" className="m-tag-pill-new" onClick={() => setCreating(true)}>
            新建标签
          </button>
        </span>
      </div>
      {creating && <NewTagSheet onClose={() => setCreating(false)} />}
    </Page>
  );
}
