// Markdown inside one line: code spans, pictures, links, emphasis, bare addresses and entities.
// Every search for a closer is remembered or precomputed, so a long run of unclosed markers
// costs linear time; nesting stops at a fixed depth, past which markers are shown as text (each
// level reads its text again, so the depth is the constant of that linear time).

import { escapeAttr, escapeHtml } from './escape';
import { safeUrl } from './safeUrl';

const MAX_INLINE_DEPTH = 10;
const SPECIAL = /[\\`![<*_~&hH]/g;
const BARE_SCHEME = /https?:\/\//iy;
const ENTITY = /&(?:([A-Za-z]+)|#([0-9]+)|#[xX]([0-9A-Fa-f]+));/y;
const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
const WORD = /[\p{L}\p{N}_]/u;
const ASCII_TAIL = '.,;:!?)';
const CJK_TAIL = '，。；：、！？）】》';
const EMPTY_CODE = '<code></code>';
const LINK_ATTRS = 'target="_blank" rel="noopener noreferrer"';

type Marker = '***' | '___' | '**' | '__' | '~~' | '*' | '_';
const MARKERS: Marker[] = ['***', '___', '**', '__', '~~', '*', '_'];
const WRAP: Record<Marker, [string, string]> = {
  '***': ['<strong><em>', '</em></strong>'],
  '___': ['<strong><em>', '</em></strong>'],
  '**': ['<strong>', '</strong>'],
  '__': ['<strong>', '</strong>'],
  '~~': ['<del>', '</del>'],
  '*': ['<em>', '</em>'],
  '_': ['<em>', '</em>'],
};

export function renderInline(text: string): string {
  return new InlineScan(text, 0).render();
}

/** The next match at or after a position, remembered while the scan moves right. */
class NextFinder {
  private from = -1;
  private at = -1;

  constructor(
    private readonly text: string,
    private readonly pattern: RegExp,
  ) {}

  find(from: number): number {
    if (this.from >= 0 && from >= this.from && (this.at < 0 || from <= this.at)) return this.at;
    this.pattern.lastIndex = from;
    const match = this.pattern.exec(this.text);
    this.from = from;
    this.at = match ? match.index : -1;
    return this.at;
  }
}

class InlineScan {
  private readonly finders = new Map<string, NextFinder>();
  private readonly closers = new Map<Marker, Int32Array>();

  constructor(
    private readonly s: string,
    private readonly depth: number,
  ) {}

  render(): string {
    const { s } = this;
    // Pieces joined once: a long chain of concatenations would keep a node per piece alive.
    const out: string[] = [];
    let plain = 0;
    for (let at = 0; ; ) {
      SPECIAL.lastIndex = at;
      const next = SPECIAL.exec(s);
      if (!next) break;
      at = next.index;
      const hit = this.special(at);
      if (!hit) {
        at += 1;
        continue;
      }
      if (at > plain) out.push(escapeHtml(s.slice(plain, at)));
      out.push(hit.html);
      at = plain = hit.end;
    }
    if (plain < s.length) out.push(escapeHtml(s.slice(plain)));
    return out.join('');
  }

  private special(at: number): { html: string; end: number } | null {
    const c = this.s[at];
    switch (c) {
      case '\\':
        return at + 1 < this.s.length ? { html: escapeHtml(this.s[at + 1]), end: at + 2 } : null;
      case '`':
        return this.codeSpan(at);
      case '!':
        return this.image(at);
      case '[':
        return this.link(at);
      case '<':
        return this.angleLink(at);
      case '&':
        return this.entity(at);
      case 'h':
      case 'H':
        return this.bareAddress(at);
      default:
        return this.emphasis(at);
    }
  }

  private next(key: string, pattern: () => RegExp, from: number): number {
    let finder = this.finders.get(key);
    if (!finder) {
      finder = new NextFinder(this.s, pattern());
      this.finders.set(key, finder);
    }
    return finder.find(from);
  }

  private nextChar(c: string, from: number): number {
    return this.next(c, () => new RegExp(`\\${c}`, 'g'), from);
  }

  private nextSpace(from: number): number {
    return this.next('space', () => /\s/g, from);
  }

  private codeSpan(at: number) {
    const close = this.nextChar('`', at + 1);
    if (close < 0) return null;
    const html = close === at + 1 ? EMPTY_CODE : `<code>${escapeHtml(this.s.slice(at + 1, close))}</code>`;
    return { html, end: close + 1 };
  }

  /** "[text](address)": the first "]" after the "[", then the first ")" after the "(". */
  private linkForm(at: number): { text: string; address: string; end: number } | null {
    const { s } = this;
    const close = this.nextChar(']', at + 1);
    if (close < 0 || s[close + 1] !== '(') return null;
    const paren = this.nextChar(')', close + 2);
    if (paren < 0) return null;
    let start = close + 2;
    while (start < paren && /\s/.test(s[start])) start += 1;
    const space = this.nextSpace(start);
    const end = space >= 0 && space < paren ? space : paren;
    return { text: s.slice(at + 1, close), address: s.slice(start, end), end: paren + 1 };
  }

  private image(at: number) {
    if (this.s[at + 1] !== '[') return null;
    const form = this.linkForm(at + 1);
    const src = form && safeUrl(form.address, true);
    if (!form || !src) return null;
    return { html: `<img src="${escapeAttr(src)}" alt="${escapeAttr(form.text)}" loading="lazy">`, end: form.end };
  }

  private link(at: number) {
    if (this.depth >= MAX_INLINE_DEPTH) return null;
    const form = this.linkForm(at);
    const href = form && safeUrl(form.address);
    if (!form || !href) return null;
    return { html: anchor(href, new InlineScan(form.text, this.depth + 1).render()), end: form.end };
  }

  private angleLink(at: number) {
    const close = this.nextChar('>', at + 1);
    if (close < 0) return null;
    // Another "<" inside refuses the address: decided without reading what lies between.
    const open = this.nextChar('<', at + 1);
    if (open >= 0 && open < close) return null;
    const inside = this.s.slice(at + 1, close).trim();
    const href = safeUrl(inside);
    return href ? { html: anchor(href, escapeHtml(inside)), end: close + 1 } : null;
  }

  private bareAddress(at: number) {
    const { s } = this;
    BARE_SCHEME.lastIndex = at;
    if (!BARE_SCHEME.test(s)) return null;
    const stop = this.next('stop', () => /[\s<>]/g, at);
    let end = stop < 0 ? s.length : stop;
    while (end > at && ASCII_TAIL.includes(s[end - 1])) end -= 1;
    while (end > at && CJK_TAIL.includes(s[end - 1])) end -= 1;
    const run = s.slice(at, end);
    const href = safeUrl(run);
    return href ? { html: anchor(href, escapeHtml(run)), end } : null;
  }

  private entity(at: number) {
    ENTITY.lastIndex = at;
    const match = ENTITY.exec(this.s);
    if (!match) return null;
    const [source, name, decimal, hex] = match;
    let decoded: string | undefined;
    if (name !== undefined) decoded = NAMED[name.toLowerCase()];
    else {
      const code = decimal !== undefined ? Number.parseInt(decimal, 10) : Number.parseInt(hex, 16);
      if (code <= 0x10ffff) decoded = String.fromCodePoint(code);
    }
    return { html: escapeHtml(decoded ?? source), end: at + source.length };
  }

  private emphasis(at: number) {
    if (this.depth >= MAX_INLINE_DEPTH) return null;
    const { s } = this;
    for (const marker of MARKERS) {
      if (!s.startsWith(marker, at)) continue;
      if ((marker === '_' || marker === '___') && isWordBefore(s, at)) continue;
      const from = at + marker.length;
      // An empty inside is seen without the table, which a run of markers would build per level.
      if (closesAt(s, marker, from)) continue;
      const close = this.closerFor(marker)[from];
      if (close < 0) continue;
      const [open, shut] = WRAP[marker];
      const inside = new InlineScan(s.slice(from, close), this.depth + 1).render();
      return { html: `${open}${inside}${shut}`, end: close + marker.length };
    }
    return null;
  }

  /** For every position, where the closing marker searched from there lies (-1: none). */
  private closerFor(marker: Marker): Int32Array {
    let table = this.closers.get(marker);
    if (table) return table;
    const { s } = this;
    const n = s.length;
    const mark = marker.charCodeAt(0);
    const single = marker.length === 1;
    const underscore = marker[0] === '_';
    table = new Int32Array(n + 3).fill(-1);
    // The run of markers starting at each position, read from the right.
    let run = 0;
    for (let p = n - 1; p >= 0; p -= 1) {
      run = s.charCodeAt(p) === mark ? run + 1 : 0;
      if (run === 0) table[p] = table[p + 1];
      else if (single) {
        // A closer followed by another marker is skipped together with it.
        if (run > 1) table[p] = table[p + 2];
        else if (underscore && isWordAt(s, p + 1)) table[p] = table[p + 1];
        else table[p] = p;
      } else if (run >= marker.length && !(marker === '___' && isWordAt(s, p + 3))) table[p] = p;
      else table[p] = table[p + 1];
    }
    this.closers.set(marker, table);
    return table;
  }
}

/** Whether a closing marker stands at a position (the table's rule for one position). */
function closesAt(s: string, marker: Marker, at: number): boolean {
  if (marker.length > 1) return s.startsWith(marker, at) && !(marker === '___' && isWordAt(s, at + 3));
  return s[at] === marker && s[at + 1] !== marker && !(marker === '_' && isWordAt(s, at + 1));
}

function anchor(href: string, inner: string): string {
  return `<a href="${escapeAttr(href)}" ${LINK_ATTRS}>${inner}</a>`;
}

function isWordAt(s: string, at: number): boolean {
  if (at >= s.length) return false;
  const code = s.codePointAt(at);
  return code !== undefined && WORD.test(String.fromCodePoint(code));
}

function isWordBefore(s: string, at: number): boolean {
  if (at <= 0) return false;
  const low = s.charCodeAt(at - 1);
  const start = low >= 0xdc00 && low <= 0xdfff && at >= 2 ? at - 2 : at - 1;
  return isWordAt(s, start);
}
