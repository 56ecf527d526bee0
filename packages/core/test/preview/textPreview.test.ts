import { describe, expect, it } from 'vitest';
import { cutText, decodeTextPreview, NOT_TEXT, previewKey, TEXT_PREVIEW_LIMIT, truncationNote } from '../../src';

const utf8 = (text: string) => new TextEncoder().encode(text);
// "中文测试" in GB18030 (the same bytes as GBK).
const GB = Uint8Array.from([0xd6, 0xd0, 0xce, 0xc4, 0xb2, 0xe2, 0xca, 0xd4]);

describe('decodeTextPreview', () => {
  it.each([
    ['an empty file is the empty text', new Uint8Array(), { text: '', truncated: false }],
    ['UTF-8 is taken as it is', utf8('你好, world'), { text: '你好, world', truncated: false }],
    ['a BOM leaves no stray character', Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8('标题')]), { text: '标题', truncated: false }],
    ['GB18030 reads with fewer replacement characters', GB, { text: '中文测试', truncated: false }],
    ['a zero byte is not text', Uint8Array.from([0x61, 0x00, 0x62]), { error: NOT_TEXT }],
    ['bytes neither reads well stay UTF-8', Uint8Array.from([0xff, 0xff]), { text: '\ufffd\ufffd', truncated: false }],
  ])('%s', (_, bytes, result) => {
    expect(decodeTextPreview(bytes)).toEqual(result);
  });

  it('cuts a text one unit over the limit and keeps one at the limit', () => {
    expect(decodeTextPreview(utf8('a'.repeat(TEXT_PREVIEW_LIMIT + 1)))).toEqual({ text: 'a'.repeat(TEXT_PREVIEW_LIMIT), truncated: true });
    expect(decodeTextPreview(utf8('a'.repeat(TEXT_PREVIEW_LIMIT)))).toMatchObject({ truncated: false });
    expect(truncationNote()).toBe('文本过长，仅预览前 200,000 字');
  });

  it('never splits a surrogate pair at the cut', () => {
    const text = `${'a'.repeat(9)}😀b`;
    expect(cutText(text, 10)).toEqual({ text: 'a'.repeat(9), truncated: true });
    expect(cutText(text, 11)).toEqual({ text: `${'a'.repeat(9)}😀`, truncated: true });
  });
});

describe('previewKey', () => {
  const base = { id: '7', name: 'a.md', size: 10, current_ver: 2, mtime: '2024-01-01T00:00:00Z' };
  it.each([
    ['another version', { current_ver: 3 }],
    ['another change time', { mtime: '2024-01-02T00:00:00Z' }],
    ['another kind', { size: 3 * 1024 * 1024 }],
    ['another file', { id: '8' }],
  ])('changes with %s', (_, change) => {
    expect(previewKey({ ...base, ...change })).not.toBe(previewKey(base));
  });
  it('stays for the same record read again', () => {
    expect(previewKey({ ...base, starred: true } as typeof base)).toBe(previewKey(base));
  });
});
