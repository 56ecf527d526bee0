// The assistant's sources: which locators may be shown, how many files an answer cites, and
// the numbered markers that point from an answer to its sources.

import type { AiCitation, AiMessage } from '../types';

const LOCATORS = [/^第\d+行$/, /^第\d+页$/, /^第\d+页幻灯片$/, /^工作表「[^」]+」第\d+行$/, /^工作表「[^」]+」[A-Za-z]+\d+$/, /^无法读取$/];

/** The service's answer when no document it may read backs an answer. */
export const NO_GROUNDS_ANSWER = '没有在你可访问的文档里找到依据，无法回答。';

/** Only a locator that names one single spot is kept: a range would point at the wrong place. */
export function sourceLocator(text: string | null | undefined): string {
  const kept = (text ?? '').trim();
  return LOCATORS.some((form) => form.test(kept)) ? kept : '';
}

export function citeFileCount(cites: readonly Pick<AiCitation, 'node_id'>[] | null | undefined): number {
  return new Set((cites ?? []).map((cite) => cite.node_id).filter((id) => !!id)).size;
}

export function canResend(message: Pick<AiMessage, 'role' | 'content' | 'failed'>): boolean {
  if (message.role !== 'assistant') return false;
  return message.failed === true || (message.content ?? '').trim() === NO_GROUNDS_ANSWER;
}

const escapeTitle = (text: string) => text.replace(/[&"<>]/g, (c) => ({ '&': '&amp;', '"': '&quot;', '<': '&lt;', '>': '&gt;' })[c] ?? c);
const CODE_OPEN = /<(pre|code)[\s>]/g;
const TAG = /<[^>]*>/g;
const MARKER = /\[(\d{1,2})\]/g;

/**
 * Replaces "[n]" markers of a rendered answer with the citation they name. Code is copied
 * unchanged (a "[1]" in code is code), and so is every tag: a marker inside an attribute is the
 * attribute's text, never a place for markup.
 */
export function refsHtml(html: string, cites: readonly AiCitation[] | null | undefined): string {
  if (!cites || cites.length === 0) return html;
  const mark = citeFileCount(cites) > 1;
  const replaceText = (text: string) =>
    text.replace(MARKER, (whole, digits: string) => {
      const cite = cites[Number(digits) - 1];
      if (!cite) return whole;
      if (!mark) return '';
      return markerHtml(cite, digits);
    });
  const outsideCode = (part: string) => {
    let out = '';
    let at = 0;
    for (const tag of part.matchAll(TAG)) {
      out += replaceText(part.slice(at, tag.index)) + tag[0];
      at = tag.index + tag[0].length;
    }
    return out + replaceText(part.slice(at));
  };
  let out = '';
  let at = 0;
  CODE_OPEN.lastIndex = 0;
  for (let open = CODE_OPEN.exec(html); open; open = CODE_OPEN.exec(html)) {
    const end = html.indexOf(`</${open[1]}>`, open.index);
    if (end < 0) break;
    const close = end + open[1].length + 3;
    out += outsideCode(html.slice(at, open.index)) + html.slice(open.index, close);
    at = close;
    CODE_OPEN.lastIndex = close;
  }
  return out + outsideCode(html.slice(at));
}

function markerHtml(cite: AiCitation, number: string): string {
  const locator = sourceLocator(cite.locator_text);
  let title = `《${cite.name}》`;
  if (locator) title += ` ${locator}`;
  if (cite.quote) title += `\n${cite.quote}`;
  return `<sup class="ask-ref" data-node="${escapeTitle(cite.node_id)}" title="${escapeTitle(title)}">${Number(number)}</sup>`;
}
