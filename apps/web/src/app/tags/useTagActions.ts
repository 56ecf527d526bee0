// The user's own tags in the sidebar: loaded once per frame, and removed after a confirmation
// that says what happens to the files that carry the tag.

import { useCallback, useMemo } from 'react';
import { messageOf, nodeApi, type UserTag } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import type { PendingConfirm, ToastFn } from '../frame/FrameContext';

const NO_TAGS: UserTag[] = [];

export interface MyTags {
  tags: UserTag[];
  colors: Readonly<Record<string, string>>;
  deleteTag: (name: string) => void;
  /** A tag the user created, unless one of that name is listed. */
  addTag: (tag: UserTag) => void;
  reload: () => Promise<void>;
}

/** Made by the frame itself, before its context exists: the confirmation and the toast come in. */
export function useMyTags(confirm: (pending: PendingConfirm) => void, toast: ToastFn, onDeleted?: (name: string) => void): MyTags {
  const { data: tags, update, reload } = useLoader(() => nodeApi.listMyTags(), [], { initial: NO_TAGS });
  const addTag = useCallback((tag: UserTag) => update((list) => (list.some((t) => t.name === tag.name) ? list : [...list, tag])), [update]);

  const deleteTag = useCallback(
    (name: string) => {
      confirm({
        title: '删除标签',
        description: `「${name}」会从侧栏消失。如果有文件挂了这个标签，文件上的标签会去掉，文件本身不会删除。`,
        danger: true,
        action: async () => {
          try {
            await nodeApi.deleteMyTag(name);
            update((list) => list.filter((t) => t.name !== name));
            toast(`已从我的标签移除「${name}」`, 'ok');
            onDeleted?.(name);
          } catch (error) {
            toast(messageOf(error), 'err');
          }
        },
      });
    },
    [confirm, toast, onDeleted, update],
  );

  const colors = useMemo(() => Object.fromEntries(tags.map((t) => [t.name, t.color])), [tags]);
  return { tags, colors, deleteTag, addTag, reload };
}
