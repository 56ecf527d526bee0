import { describe, expect, it } from 'vitest';
import {
  MAX_LEN,
  MAX_MENTIONS,
  checkCommentDraft,
  commentLength,
  insertMentionNames,
  keepMentionedIn,
  mentionAt,
  mentionPickerTrigger,
  mentionPieces,
  mergeMentions,
} from '../../src/comments/commentText';

describe('insertMentionNames', () => {
  it('replaces a typed at sign and partial name with the picked names, caret after the last space', () => {
    const text = '请 @li';
    expect(insertMentionNames(text, ['李雷', '韩梅梅'], 2, text.length)).toEqual({ text: '请 @李雷 @韩梅梅 ', caret: '请 @李雷 @韩梅梅 '.length });
  });

  it('keeps the text after the replaced name', () => {
    expect(insertMentionNames('看 @wa 这个', ['王强'], 2, 5)).toEqual({ text: '看 @王强  这个', caret: 6 });
  });

  it.each([
    ['at the caret after a word, with a separating space', '你好', null, 2, { text: '你好 @李雷 ', caret: 7 }],
    ['at the start, without a leading space', '你好', null, 0, { text: '@李雷 你好', caret: 4 }],
    ['after a space, without a second one', '你好 ', undefined, 3, { text: '你好 @李雷 ', caret: 7 }],
    ['at a caret beyond the end, clamped', '你好', null, 99, { text: '你好 @李雷 ', caret: 7 }],
    ['at a negative caret, clamped', '你好', null, -5, { text: '@李雷 你好', caret: 4 }],
    ['ignoring an atStart that holds no at sign', '你好', 1, 2, { text: '你好 @李雷 ', caret: 7 }],
    ['ignoring an atStart outside the text', '你好', 7, 2, { text: '你好 @李雷 ', caret: 7 }],
  ])('inserts %s', (_case, text, atStart, caret, expected) => {
    expect(insertMentionNames(text, ['李雷'], atStart, caret)).toEqual(expected);
  });

  it('drops blank and repeated names, and changes nothing without names', () => {
    expect(insertMentionNames('', [' 李雷 ', '', '李雷', '  '], null, 0)).toEqual({ text: '@李雷 ', caret: 4 });
    expect(insertMentionNames('你好 @li', ['  ', ''], 3, 6)).toEqual({ text: '你好 @li', caret: 6 });
  });
});

describe('the at sign while typing', () => {
  it.each([
    ['an at sign just typed after a space', '你好 @', 4, 3],
    ['an at sign at the start', '@', 1, 0],
    ['a name being typed', '你好 @李', 5, 3],
    ['an e-mail address', 'mail me@ex', 10, null],
    ['a finished name followed by a space', '@李雷 好', 5, null],
    ['a name over 20 characters', `@${'a'.repeat(21)}`, 22, null],
    ['a caret before any at sign', '好 @', 1, null],
    ['a caret at the very start', '@李', 0, null],
  ])('%s', (_case, text, caret, at) => {
    expect(mentionAt(text, caret)).toBe(at);
  });

  it('opens the picker once per at sign, and only right after it', () => {
    expect(mentionPickerTrigger('你好 @', 4, null)).toBe(3);
    expect(mentionPickerTrigger('你好 @', 4, 3)).toBeNull();
    expect(mentionPickerTrigger('你好 @李', 5, null)).toBeNull();
    expect(mentionPickerTrigger('a@', 2, null)).toBeNull();
  });
});

describe('mention drafts', () => {
  const lilei = { id: '1', name: '李雷' };
  const han = { id: '2', name: '韩梅梅' };

  it('drops a mention whose name left the text', () => {
    expect(keepMentionedIn('@李雷 你好', [lilei, han])).toEqual([lilei]);
    expect(keepMentionedIn('李雷 你好', [lilei])).toEqual([]);
  });

  it('merges picks by id, a later pick renaming, people without a name or id left out', () => {
    expect(mergeMentions([lilei], [{ id: '1', name: '李雷雷' }, han, { id: '', name: 'x' }, { id: '3', name: '' }])).toEqual([{ id: '1', name: '李雷雷' }, han]);
  });
});

describe('checkCommentDraft', () => {
  const people = (n: number) => Array.from({ length: n }, (_, i) => ({ id: String(i), name: `人${i}` }));

  it.each([
    ['a blank draft', '  \n', [], '请输入评论内容'],
    ['one character too many', 'x'.repeat(MAX_LEN + 1), [], '评论不超过 2000 字'],
    ['21 people', 'hi', people(MAX_MENTIONS + 1), '提及的人数过多'],
  ])('stops %s', (_case, draft, mentions, warning) => {
    expect(checkCommentDraft(draft, mentions)).toEqual({ ok: false, warning });
  });

  it('sends the trimmed text, counting code points, with each mentioned id once', () => {
    const emoji = '😀'.repeat(MAX_LEN);
    expect(commentLength(emoji)).toBe(2000);
    const twice = [...people(20), { id: '0', name: '人0' }];
    expect(checkCommentDraft(` ${emoji} `, twice)).toEqual({ ok: true, content: emoji, mentions: people(20).map((p) => p.id) });
  });
});

describe('mentionPieces', () => {
  it.each([
    ['plain text', '没有提及', [['没有提及', false]]],
    ['names between text', '请 @李雷 和@韩梅梅看', [['请 ', false], ['@李雷', true], [' 和', false], ['@韩梅梅看', true]]],
    ['a lone at sign and a double one', '@ 和 @@王强', [['@ 和 @', false], ['@王强', true]]],
    ['an e-mail address', '发给 test@example.com', [['发给 test@example.com', false]]],
    ['an at sign after a digit, then a real mention', '房间 3@2 楼 @李雷', [['房间 3@2 楼 ', false], ['@李雷', true]]],
    ['nothing', '', []],
  ])('%s', (_case, content, pieces) => {
    expect(mentionPieces(content).map((p) => [p.text, p.mention])).toEqual(pieces);
  });
});
