// Which addresses a rendered link or picture may lead to.

const SCHEMES = new Set(['http:', 'https:', 'mailto:']);
const REFUSED = /\s|[<>]/;

/**
 * The normalised address when `raw` is an absolute http, https (or, unless `web` is set, mailto)
 * address; null otherwise. Relative and protocol-relative addresses are refused: the page's own
 * origin must never be reachable from a previewed file.
 */
export function safeUrl(raw: string, web = false): string | null {
  const text = raw.trim();
  // The scheme is read first: most refusals are then decided without reading the whole text.
  const scheme = /^[a-z][a-z0-9+.-]{0,9}:/i.exec(text)?.[0].toLowerCase();
  if (!scheme || !SCHEMES.has(scheme) || (web && scheme === 'mailto:')) return null;
  if (text.startsWith('//') || REFUSED.test(text)) return null;
  // A bad host is found from the authority alone, so a refused long address costs no more than
  // its authority: repeated refusals of a long run stay linear.
  if (scheme !== 'mailto:' && !parses(text.slice(0, authorityEnd(text, scheme.length)))) return null;
  try {
    const url = new URL(text);
    return SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

function authorityEnd(text: string, from: number): number {
  let at = from;
  while (text[at] === '/' || text[at] === '\\') at += 1;
  while (at < text.length && !'/\\?#'.includes(text[at])) at += 1;
  return at;
}

function parses(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}
