// One file's comment thread: the first page of 50 top comments (loaded on open and after every
// change, the newest request alone publishing), sending and deleting.

import { useCallback, useMemo, useState } from 'react';
import { commentApi, commentText, messageOf, type CommentListData, type EntityId, type MentionBrief } from '@harbex/core';
import { useLatest, useLoader, type ToastKind } from '@harbex/ui';

export const COMMENT_PAGE_SIZE = 50;
const EMPTY: CommentListData = { list: [], total: 0, has_more: false };

export type CommentApi = Pick<typeof commentApi, 'list' | 'create' | 'remove'>;

export interface CommentThreadOptions {
  nodeId: EntityId;
  onToast: (text: string, kind: ToastKind) => void;
  /** After a comment was sent or deleted. */
  onChanged?: () => void;
  api?: CommentApi;
}

export function useCommentThread({ nodeId, onToast, onChanged, api = commentApi }: CommentThreadOptions) {
  const latest = useLatest({ api, onToast, onChanged });
  const [busy, setBusy] = useState(false);
  const thread = useLoader(
    async () => (await latest.current.api.list(nodeId, { page: 1, page_size: COMMENT_PAGE_SIZE })) ?? EMPTY,
    [nodeId],
    { initial: EMPTY },
  );
  const { reload } = thread;

  /** True when the comment went out; the caller clears its editor then. */
  const send = useCallback(
    async (draft: string, mentions: readonly MentionBrief[], parentId: EntityId | null): Promise<boolean> => {
      const checked = commentText.checkCommentDraft(draft, mentions);
      if (!checked.ok) {
        latest.current.onToast(checked.warning, 'warn');
        return false;
      }
      setBusy(true);
      try {
        await latest.current.api.create(nodeId, { content: checked.content, parent_id: parentId ?? undefined, mentions: checked.mentions });
      } catch (error) {
        latest.current.onToast(messageOf(error) || '操作失败', 'err');
        return false;
      } finally {
        setBusy(false);
      }
      void reload();
      latest.current.onChanged?.();
      return true;
    },
    [nodeId, latest, reload],
  );

  const remove = useCallback(
    async (id: EntityId) => {
      try {
        await latest.current.api.remove(id);
      } catch (error) {
        latest.current.onToast(messageOf(error) || '操作失败', 'err');
        return;
      }
      void reload();
      latest.current.onChanged?.();
    },
    [latest, reload],
  );

  return useMemo(
    () => ({ items: thread.data.list ?? [], total: thread.data.total ?? 0, loading: thread.loading, error: thread.error, busy, send, remove, reload }),
    [thread.data, thread.loading, thread.error, busy, send, remove, reload],
  );
}
