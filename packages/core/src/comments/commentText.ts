// The text side of comments, shared by both interfaces: the limits, the at sign that opens the
// person picker while typing, inserting picked names, keeping mentions in step with the text,
// the checks before sending, and the pieces a comment is highlighted by.

import type { EntityId, MentionBrief } from '../types';

/** Characters per comment, counted as code points. */
export const MAX_LEN = 2000;
/** Distinct people mentioned in one comment. */
export const MAX_MENTIONS = 20;
/** A name typed after the at sign is at most this long before it stops counting as one. */
const MENTION_QUERY_MAX = 20;

const SPACE = /\s/;
const ASCII_WORD = /[A-Za-z0-9]/;

export function commentLength(text: string): number {
  return [...text].length;
}

/**
 * The at sign that the caret is typing a name after: the last one before the caret, unless it
 * continues a word (an e-mail address) or the text after it has a space or is over 20 characters.
 */
export function mentionAt(text: string, caret: number): number | null {
  const end = Math.max(0, Math.min(caret, text.length));
  if (end === 0) return null;
  const at = text.lastIndexOf('@', end - 1);
  if (at < 0) return null;
  if (at > 0 && ASCII_WORD.test(text[at - 1])) return null;
  const typed = text.slice(at + 1, end);
  if (SPACE.test(typed) || commentLength(typed) > MENTION_QUERY_MAX) return null;
  return at;
}

/**
 * The at sign to open the picker for: one typed just before the caret that has not opened it
 * already, so typing on after it (or coming back to it) does not reopen the picker.
 */
export function mentionPickerTrigger(text: string, caret: number, openedAt: number | null): number | null {
  const at = mentionAt(text, caret);
  return at !== null && at === caret - 1 && at !== openedAt ? at : null;
}

/** Mentions whose "@name" no longer stands in the text are dropped with it. */
export function keepMentionedIn(text: string, drafts: readonly MentionBrief[]): MentionBrief[] {
  return drafts.filter((draft) => text.includes(`@${draft.name}`));
}

/** Picked people join the mentions by id; a later pick renames. */
export function mergeMentions(drafts: readonly MentionBrief[], picked: readonly MentionBrief[]): MentionBrief[] {
  const byId = new Map(drafts.map((draft) => [draft.id, draft] as const));
  for (const person of picked) if (person.id && person.name) byId.set(person.id, { id: person.id, name: person.name });
  return [...byId.values()];
}

/**
 * Inserts "@name" for each picked name at the caret. When `atStart` points at the at sign that
 * opened the picker, the partly typed name after it is replaced.
 */
export function insertMentionNames(
  text: string,
  names: readonly string[],
  atStart: number | null | undefined,
  caret: number,
): { text: string; caret: number } {
  const clean = [...new Set(names.map((name) => name.trim()).filter(Boolean))];
  if (clean.length === 0) return { text, caret };
  let pos = Math.max(0, Math.min(Number.isFinite(caret) ? Math.trunc(caret) : text.length, text.length));
  let body = text;
  if (typeof atStart === 'number' && Number.isInteger(atStart) && atStart >= 0 && body[atStart] === '@') {
    let end = atStart + 1;
    while (end < body.length && !SPACE.test(body[end])) end++;
    body = body.slice(0, atStart) + body.slice(end);
    pos = atStart;
  }
  const lead = pos > 0 && !SPACE.test(body[pos - 1]) ? ' ' : '';
  const inserted = `${lead}${clean.map((name) => `@${name}`).join(' ')} `;
  return { text: body.slice(0, pos) + inserted + body.slice(pos), caret: pos + inserted.length };
}

export type CommentDraftCheck = { ok: true; content: string; mentions: EntityId[] } | { ok: false; warning: string };

/** What "发送" sends, or the warning that stops it. */
export function checkCommentDraft(draft: string, mentions: readonly MentionBrief[]): CommentDraftCheck {
  const content = draft.trim();
  if (!content) return { ok: false, warning: '请输入评论内容' };
  if (commentLength(content) > MAX_LEN) return { ok: false, warning: `评论不超过 ${MAX_LEN} 字` };
  const ids = [...new Set(mentions.map((m) => m.id))];
  if (ids.length > MAX_MENTIONS) return { ok: false, warning: '提及的人数过多' };
  return { ok: true, content, mentions: ids };
}

export interface CommentPiece {
  text: string;
  mention: boolean;
}

/**
 * The comment cut at every at sign followed by characters that are neither space nor another at
 * sign; those runs are highlighted whatever names the service knows. An at sign right after a
 * Latin letter or digit continues a word (an e-mail address), as it does while typing.
 */
export function mentionPieces(content: string): CommentPiece[] {
  const pieces: CommentPiece[] = [];
  let last = 0;
  for (const match of content.matchAll(/(?<![A-Za-z0-9])@[^\s@]+/g)) {
    const at = match.index ?? 0;
    if (at > last) pieces.push({ text: content.slice(last, at), mention: false });
    pieces.push({ text: match[0], mention: true });
    last = at + match[0].length;
  }
  if (last < content.length) pieces.push({ text: content.slice(last), mention: false });
  return pieces;
}
