// Reading a previewed file's bytes as text: UTF-8 unless GB18030 reads it with fewer
// replacement characters, never a binary, and never more than the page can hold.

/** Counted in UTF-16 code units. */
export const TEXT_PREVIEW_LIMIT = 200_000;
export const NOT_TEXT = '此文件不是可预览的文本';

export type TextPreview = { text: string; truncated: boolean } | { error: string };

export function decodeTextPreview(bytes: Uint8Array, limit = TEXT_PREVIEW_LIMIT): TextPreview {
  if (bytes.length === 0) return { text: '', truncated: false };
  if (bytes.includes(0)) return { error: NOT_TEXT };
  let text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
  const bad = replacements(text);
  if (bad > 0) {
    const gb = decodeGb18030(bytes);
    if (gb !== null && replacements(gb) < bad) text = gb;
  }
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  return cutText(text, limit);
}

/** The first `limit` units, one fewer when the cut would split a surrogate pair. */
export function cutText(text: string, limit = TEXT_PREVIEW_LIMIT): { text: string; truncated: boolean } {
  if (text.length <= limit) return { text, truncated: false };
  const high = text.charCodeAt(limit - 1);
  const low = text.charCodeAt(limit);
  const splits = high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
  return { text: text.slice(0, splits ? limit - 1 : limit), truncated: true };
}

export function truncationNote(limit = TEXT_PREVIEW_LIMIT): string {
  return `文本过长，仅预览前 ${limit.toLocaleString('zh-CN')} 字`;
}

function replacements(text: string): number {
  let count = 0;
  for (let at = text.indexOf('\ufffd'); at >= 0; at = text.indexOf('\ufffd', at + 1)) count += 1;
  return count;
}

function decodeGb18030(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder('gb18030', { ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
}
