// The dialogs a file row opens beside the frame's own: the tags of an item, its version history,
// a new tag from the sidebar, and which tag the tag page shows. Saved tags reach the folder, the
// flat lists and the sidebar's tag list; a restored version reloads them.

import { useCallback, useMemo, useState, type ReactNode } from 'react';
import type { Node } from '@harbex/core';
import { useCurrentFolder, useLists, useToastFn } from '../../app/frame/FrameContext';
import { contextSlot } from '../../app/frame/contextSlot';
import type { MyTags } from '../../app/tags/useTagActions';
import { usePageNav } from '../frame/PcFrameContext';
import { VersionsDialog } from '../versions/VersionsDialog';
import { CreateTagDialog } from './CreateTagDialog';
import { TagsDialog } from './TagsDialog';

export interface RowDialogs {
  tags: (node: Node) => void;
  versions: (node: Node) => void;
  /** The tag the tag page lists. */
  activeTag: string | null;
  openTag: (name: string) => void;
  /** The tag page lists the collaboration list instead of a tag. */
  collabNav: boolean;
  openCollab: () => void;
  createTag: () => void;
}

const [RowDialogsContext, useRowDialogs] = contextSlot<RowDialogs>('RowDialogs', 'the wide-screen frame');
export { useRowDialogs };

export function RowDialogsProvider({ myTags, children }: { myTags: MyTags; children: ReactNode }) {
  const folder = useCurrentFolder();
  const lists = useLists();
  const toast = useToastFn();
  const { go } = usePageNav();
  const [tagsNode, setTagsNode] = useState<Node | null>(null);
  const [versionsNode, setVersionsNode] = useState<Node | null>(null);
  const [creating, setCreating] = useState(false);
  const [activeTag, setActiveTag] = useState<string | null>(null);
  const [collabNav, setCollabNav] = useState(false);

  const openTag = useCallback(
    (name: string) => {
      setCollabNav(false);
      setActiveTag(name);
      go('tags');
    },
    [go],
  );
  const openCollab = useCallback(() => {
    setActiveTag(null);
    setCollabNav(true);
    go('tags');
  }, [go]);
  const value = useMemo<RowDialogs>(
    () => ({ tags: setTagsNode, versions: setVersionsNode, activeTag, openTag, collabNav, openCollab, createTag: () => setCreating(true) }),
    [activeTag, openTag, collabNav, openCollab],
  );

  const { replaceNode, refresh } = folder;
  const { patch, bump } = lists;
  const { reload: reloadTags, addTag } = myTags;
  const saved = useCallback(
    (node: Node) => {
      replaceNode(node);
      patch(node);
      setTagsNode((open) => (open && open.id === node.id ? node : open));
      bump();
      void reloadTags();
    },
    [replaceNode, patch, bump, reloadTags],
  );

  return (
    <RowDialogsContext.Provider value={value}>
      {children}
      {tagsNode && <TagsDialog node={tagsNode} onClose={() => setTagsNode(null)} onToast={toast} onSaved={saved} />}
      {versionsNode && (
        <VersionsDialog
          node={versionsNode}
          onClose={() => setVersionsNode(null)}
          onToast={toast}
          onRestored={() => {
            void refresh();
            bump();
          }}
        />
      )}
      {creating && (
        <CreateTagDialog
          existing={myTags.tags.map((t) => t.name)}
          onClose={() => setCreating(false)}
          onToast={toast}
          onCreated={(tag) => {
            addTag(tag);
            toast(`已新增标签「${tag.name}」`, 'ok');
            setCreating(false);
          }}
        />
      )}
    </RowDialogsContext.Provider>
  );
}
