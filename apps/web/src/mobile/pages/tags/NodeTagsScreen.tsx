// The tags of one file or folder: a pill per tag (a tap takes it off), the user's other tags to
// pick from, and a new tag made on the spot. Every change is saved at once; when the newest save
// fails the pills go back to the last list the service confirmed.

import { useMemo, useState } from 'react';
import type { Node, UserTag } from '@harbex/core';
import { NameText, visibleName } from '@harbex/ui';
import { DEFAULT_COLOR, MAX_COUNT } from '../../../app/tags/tagRules';
import { useNodeTags } from '../../../app/tags/useNodeTags';
import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { inkOn, Page, Sheet } from '../../ui';
import { NewTagForm } from './NewTagForm';
import './tags.css';

export function NodeTagsScreen({ node, onBack }: { node: Node; onBack: () => void }) {
  const { tags: mine, toast, refreshFiles, reloadTags } = useMobile();
  const [sheet, setSheet] = useState<'pick' | 'create' | null>(null);
  const colors = useMemo(() => Object.fromEntries(mine.map((t) => [t.name, t.color])), [mine]);
  const { tags, save } = useNodeTags(node, {
    colors,
    onToast: toast,
    onSaved: () => {
      refreshFiles();
      reloadTags();
    },
  });
  const others = mine.filter((t) => !tags.includes(t.name));

  const add = (name: string, color?: string) => {
    if (tags.includes(name)) return;
    if (tags.length >= MAX_COUNT) {
      toast(`最多 ${MAX_COUNT} 个标签`, 'warn');
      return;
    }
    void save([...tags, name], color ? { [name]: color } : {});
  };
  const created = (tag: UserTag) => {
    setSheet(null);
    add(tag.name, tag.color);
  };

  return (
    <Page title="标签" onBack={onBack}>
      <div className="m-tags">
        <div className="m-tags-node">
          <NameText name={node.name} wrap />
        </div>
        <div className="m-tags-pills">
          {tags.map((name) => {
            const background = colors[name] ?? DEFAULT_COLOR;
            return (
              <button
                key={name}
                type="button"
                className="m-tag-pill"
                style={{ background, color: inkOn(background) }}
                aria-label={`去掉 ${visibleName(name)}`}
                onClick={() => void save(tags.filter((t) => t !== name))}
              >
                <NameText name={name} /> <span aria-hidden="true">×</span>
              </button>
            );
          })}
        </div>
        <div className="m-tags-actions">
          {others.length > 0 && (
            <button type="button" className="m-btn" onClick={() => setSheet('pick')}>
              选择标签
            </button>
          )}
          <button type="button" className="m-btn" onClick={() => setSheet('create')}>
            新增标签
          </button>
        </div>
      </div>
      {sheet === 'pick' && (
        <Sheet title="选择标签" onClose={() => setSheet(null)}>
          <div className="m-tags-pills">
            {others.map((t) => (
              <button
                key={t.name}
                type="button"
                className="m-tag-pill"
                style={{ background: t.color || DEFAULT_COLOR, color: inkOn(t.color || DEFAULT_COLOR) }}
                onClick={() => {
                  setSheet(null);
                  add(t.name);
                }}
              >
                <NameText name={t.name} />
              </button>
            ))}
          </div>
        </Sheet>
      )}
      {sheet === 'create' && (
        <Sheet title="新增标签" onClose={() => setSheet(null)}>
          <NewTagForm submitLabel="创建" onCancel={() => setSheet(null)} onCreated={created} />
        </Sheet>
      )}
    </Page>
  );
}

export function NodeTagsScreenView({ screen }: { screen: ScreenOf<'nodeTags'> }) {
  const { pop } = useMobile();
  return <NodeTagsScreen node={screen.node} onBack={pop} />;
}
