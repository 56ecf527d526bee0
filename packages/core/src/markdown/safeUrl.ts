// Which addresses a rendered link or picture may lead to.

import { shellDocumentOrigin } from '../shell';

const SCHEMES = new Set(['http:', 'https:', 'mailto:']);
const REFUSED = /\s|[<>]/;

/**
 * The normalised address when `raw` is an absolute http, https (or, unless `web` is set, mailto)
 * address; null otherwise. Relative and protocol-relative addresses are refused, and so is every
 * address whose parsed origin is the page's own (or the desktop shell's document origin), however
 * it is spelled (127.1, a decimal host, a trailing dot...): a previewed file or an answer must
 * never make a request that carries the viewer's session.
 */
export function safeUrl(raw: string, web = false, own: readonly string[] = ownOrigins()): string | null {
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
    if (!SCHEMES.has(url.protocol)) return null;
    return url.protocol !== 'mailto:' && own.includes(url.origin) ? null : url.href;
  } catch {
    return null;
  }
}

/** The origins whose requests carry the viewer's session: the page's, and the shell's documents'. */
export function ownOrigins(): string[] {
  const found: string[] = [];
  const page = typeof location === 'undefined' ? '' : location.origin;
  if (page && page !== 'null') found.push(page);
  const documents = shellDocumentOrigin();
  if (documents) found.push(documents);
  return found;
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
