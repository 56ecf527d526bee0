// The comment editor's state: the draft, the people it mentions, whom it replies to, and the
// person picker that a typed at sign opens. The text rules are the shared comment-text module's;
// this hook only keeps them in step with the editor.

import { useCallback, useMemo, useState } from 'react';
import { commentText, type EntityId, type MentionBrief } from '@harbex/core';

export interface ReplyTarget {
  id: EntityId;
  name: string;
}

export interface MentionPicking {
  /** The at sign that opened the picker, or null when the "@" button opened it. */
  atStart: number | null;
}

export interface CommentDraft {
  draft: string;
  mentions: readonly MentionBrief[];
  replyTo: ReplyTarget | null;
  picking: MentionPicking | null;
  length: number;
  tooLong: boolean;
  /** The editor's new text and caret. */
  type: (text: string, caret: number) => void;
  openPicker: () => void;
  closePicker: () => void;
  /** Inserts the picked people's names; answers where the caret goes. */
  insertPicked: (people: readonly MentionBrief[], caret: number) => number;
  reply: (target: ReplyTarget | null) => void;
  /** After a comment was sent: an empty editor. */
  clear: () => void;
}

export function useCommentDraft(): CommentDraft {
  const [draft, setDraft] = useState('');
  const [mentions, setMentions] = useState<readonly MentionBrief[]>([]);
  const [replyTo, setReplyTo] = useState<ReplyTarget | null>(null);
  const [picking, setPicking] = useState<MentionPicking | null>(null);
  // The at sign the picker last opened for by itself: typing on after it must not reopen it.
  const [autoOpenedAt, setAutoOpenedAt] = useState<number | null>(null);

  const type = useCallback(
    (text: string, caret: number) => {
      setDraft(text);
      setMentions((drafts) => commentText.keepMentionedIn(text, drafts));
      const at = commentText.mentionPickerTrigger(text, caret, autoOpenedAt);
      if (at !== null) {
        setAutoOpenedAt(at);
        setPicking({ atStart: at });
      }
    },
    [autoOpenedAt],
  );

  const insertPicked = useCallback(
    (people: readonly MentionBrief[], caret: number) => {
      const named = people.filter((p) => p.id && p.name.trim());
      setPicking(null);
      if (named.length === 0) return caret;
      const next = commentText.insertMentionNames(
        draft,
        named.map((p) => p.name),
        picking?.atStart,
        caret,
      );
      setDraft(next.text);
      setMentions((drafts) => commentText.mergeMentions(drafts, named));
      return next.caret;
    },
    [draft, picking],
  );

  const clear = useCallback(() => {
    setDraft('');
    setMentions([]);
    setReplyTo(null);
    setPicking(null);
    setAutoOpenedAt(null);
  }, []);

  const length = commentText.commentLength(draft);
  return useMemo(
    () => ({
      draft,
      mentions,
      replyTo,
      picking,
      length,
      tooLong: length > commentText.MAX_LEN,
      type,
      openPicker: () => setPicking({ atStart: null }),
      closePicker: () => setPicking(null),
      insertPicked,
      reply: setReplyTo,
      clear,
    }),
    [draft, mentions, replyTo, picking, length, type, insertPicked, clear],
  );
}
