// The 常用 tab: four cards with counts (收藏, 资源分享, 标签, 回收站) and a short list of files by
// section — recently used, collaboration, or one of the user's tags — as long as the user's
// preview count. It also keeps the frame's unread count of incoming shares current.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { EntityId, Node } from '@harbex/core';
import { NameText, onTabListKeyDown, tabStop } from '@harbex/ui';
import { useMobile } from '../../frame/MobileContext';
import type { PaneProps, Screen } from '../../frame/types';
import { NodeRows } from '../lists/NodeRows';
import { useListActions, type ListRows } from '../lists/useListActions';
import { useRowPicking } from '../lists/useRowPicking';
import { EmptyState, FailState, homePreviewCount, SkeletonList } from '../../ui';
import { useHomeData } from './useHomeData';
import { useTagSection } from './useTagSection';
import './home.css';

export const COLLAB_DOT = '#D6E4FF';

/** "recent", "collab", or a tag's section keyed "tag:" plus its name. */
type SectionKey = string;
const RECENT = 'recent';
const COLLAB = 'collab';
const tagKey = (name: string): SectionKey => `tag:${name}`;
const tagOf = (key: SectionKey): string | null => (key.startsWith('tag:') ? key.slice(4) : null);

const EMPTY_TEXT: Readonly<Record<string, string>> = { [RECENT]: '还没有最近使用的文件', [COLLAB]: '还没有协作文件' };

export function HomePane({ active, onChrome }: PaneProps) {
  const api = useMobile();
  const preview = homePreviewCount(api.prefs.home_preview);
  const home = useHomeData(active, api.listsEpoch, preview, api.setShareUnread);
  const [section, setSection] = useState<SectionKey>(RECENT);

  // Deleting a tag sends no event: the tags are read again whenever the pane is shown, as its
  // counts are, so that one deleted on another device leaves with the next visit.
  // The frame reads them as it starts; after that, on each return.
  const { reloadTags } = api;
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) reloadTags();
    wasActive.current = active;
  }, [active, reloadTags]);

  const currentTag = tagOf(section);
  const collabExists = home.data.collab.length > 0 || home.data.collabTotal > 0;

  // A section whose tag was deleted, or a collaboration that ended, gives way to 最近使用.
  const tagGone = currentTag !== null && !api.tags.some((t) => t.name === currentTag);
  const collabGone = section === COLLAB && home.current && !home.loading && !collabExists;
  useEffect(() => {
    if (tagGone || collabGone) setSection(RECENT);
  }, [tagGone, collabGone]);

  const { toast } = api;
  const toastError = useCallback((text: string) => toast(text, 'err'), [toast]);
  const tagSection = useTagSection(currentTag, active, preview, api.listsEpoch, toastError);
  const tagRows = tagSection.rows;
  const tagFailure = currentTag !== null ? tagSection.failures[currentTag] : undefined;

  const shown = useMemo(() => {
    if (currentTag !== null) return (tagRows[currentTag] ?? []).slice(0, preview);
    return (section === COLLAB ? home.data.collab : home.data.recent).slice(0, preview);
  }, [currentTag, tagRows, section, home.data, preview]);
  const loadingSection = currentTag !== null ? tagRows[currentTag] === undefined && tagFailure === undefined : home.loading && !home.current;

  const { update } = home;
  const { edit: editTag, retry: retryTag } = tagSection;
  const rows = useMemo<ListRows>(() => {
    const edit = (change: (list: Node[]) => Node[]) => {
      if (currentTag !== null) editTag(currentTag, change);
      else update((data) => (section === COLLAB ? { ...data, collab: change(data.collab) } : { ...data, recent: change(data.recent) }));
    };
    return {
      replace: (node: Node) => edit((list) => list.map((n) => (n.id === node.id ? node : n))),
      remove: (ids: Iterable<EntityId>) => {
        const gone = new Set(ids);
        edit((list) => list.filter((n) => !gone.has(n.id)));
      },
      reload: home.reload,
    };
  }, [currentTag, section, update, home.reload, editTag]);

  const picking = useRowPicking(shown);
  const actions = useListActions({ rows, kind: 'home' });

  const { selecting, picked, allOn, toggleAll, leave, reset } = picking;
  useEffect(() => {
    if (!active) return;
    if (selecting) onChrome({ title: `已选 ${picked.length} 项`, select: { allOn, onCancel: leave, onAll: toggleAll } });
    else onChrome({ title: '常用' });
  }, [active, onChrome, selecting, picked.length, allOn, leave, toggleAll]);

  // A tap on the current tag's tab asks for its files again.
  const choose = useCallback(
    (key: SectionKey, tab: HTMLElement) => {
      tab.scrollIntoView?.({ behavior: 'smooth', block: 'nearest', inline: 'center' });
      reset();
      if (key === section && tagOf(key) !== null) retryTag();
      setSection(key);
    },
    [reset, section, retryTag],
  );

  const fullList = (): Screen => (currentTag !== null ? { id: 'tag', name: currentTag } : section === COLLAB ? { id: 'collabFiles' } : { id: 'recent' });

  const unread = home.data.unread ?? api.shareUnread;
  const cards = [
    { key: 'starred', label: '收藏', count: `${home.data.starred} 个文件`, open: () => api.push({ id: 'starred' }) },
    { key: 'shares', label: '资源分享', count: `${home.data.shares} 个链接${unread > 0 ? ` · ${unread} 未读` : ''}`, open: () => api.openShares() },
    { key: 'tags', label: '标签', count: `${api.tags.length} 个标签`, open: () => api.push({ id: 'tags' }) },
    { key: 'trash', label: '回收站', count: `${home.data.trash} 个项目`, open: () => api.push({ id: 'trash' }) },
  ];

  const tabs = [
    { key: RECENT, label: '最近使用', dot: null as string | null },
    ...(collabExists ? [{ key: COLLAB, label: '协作', dot: COLLAB_DOT }] : []),
    ...api.tags.map((t) => ({ key: tagKey(t.name), label: t.name, dot: t.color })),
  ];

  let body;
  if (shown.length === 0 && loadingSection) body = <SkeletonList rows={preview} />;
  else if (shown.length === 0 && tagFailure !== undefined) body = <FailState text={tagFailure} onRetry={retryTag} />;
  else if (shown.length === 0) body = <EmptyState text={currentTag !== null ? '这个标签下还没有文件' : EMPTY_TEXT[section]} />;
  else body = <NodeRows nodes={shown} picking={picking} actions={actions} hideMarks={currentTag !== null} titledSheet />;

  return (
    <div className="m-home-pane">
      <div className="m-home-cards">
        {cards.map((card) => (
          <button key={card.key} type="button" className={`m-home-card ${card.key}`} onClick={card.open}>
            <span className="m-home-card-label">{card.label}</span>
            <span className="m-home-card-count">{card.count}</span>
          </button>
        ))}
      </div>
      <div className="m-home-strip-wrap">
        <div className="m-home-strip" role="tablist" aria-label="常用分区" onKeyDown={onTabListKeyDown}>
          {tabs.map((tab) => (
            <button
              key={tab.key}
              type="button"
              role="tab"
              aria-selected={tab.key === section}
              tabIndex={tabStop(tab.key === section)}
              className={tab.key === section ? 'm-home-tab on' : 'm-home-tab'}
              onClick={(e) => choose(tab.key, e.currentTarget)}
            >
              {tab.dot && <span className="m-home-tab-dot" style={{ background: tab.dot }} aria-hidden="true" />}
              <NameText name={tab.label} />
            </button>
          ))}
        </div>
        <button type="button" className="m-home-all" onClick={() => api.push(fullList())}>
          全部 ›
        </button>
      </div>
      <div className="m-home-rows">{body}</div>
    </div>
  );
}
