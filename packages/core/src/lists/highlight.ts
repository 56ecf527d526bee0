// A search hit's highlight as pieces of text. The service escapes the fragment and wraps only the
// matched parts in <em>…</em>; the pieces are drawn as text, never parsed as markup, so a failed
// escape shows tag text instead of injecting it. The escaper's own entities are turned back into
// their characters (in one pass), or a name holding "<" or "&" would show entity codes.

export interface HighlightPiece {
  text: string;
  hit: boolean;
}

const PAIR = /<em>([\s\S]*?)<\/em>/g;
const ESCAPES: Readonly<Record<string, string>> = { '&lt;': '<', '&gt;': '>', '&amp;': '&', '&quot;': '"', '&#39;': "'", '&#x27;': "'" };
const ESCAPED = /&(?:lt|gt|amp|quot|#39|#x27);/g;
const unescape = (text: string) => text.replace(ESCAPED, (entity) => ESCAPES[entity]);

/** The pieces of `highlight`, or the fallback as one plain piece when there is nothing to show. */
export function highlightPieces(highlight: string | null | undefined, fallback: string): HighlightPiece[] {
  if (!highlight) return [{ text: fallback, hit: false }];
  const pieces: HighlightPiece[] = [];
  let at = 0;
  for (const match of highlight.matchAll(PAIR)) {
    const start = match.index ?? 0;
    if (start > at) pieces.push({ text: unescape(highlight.slice(at, start)), hit: false });
    if (match[1] !== '') pieces.push({ text: unescape(match[1]), hit: true });
    at = start + match[0].length;
  }
  if (at < highlight.length) pieces.push({ text: unescape(highlight.slice(at)), hit: false });
  return pieces.length > 0 ? pieces : [{ text: fallback, hit: false }];
}
