// Markdown blocks: the first rule that matches a line decides what it starts. Output is built
// only from the fixed tags and from escaped text.

import { escapeHtml } from './escape';
import { renderInline } from './inline';

// Past this depth a quote line is shown as text: a browser flattens deeper trees anyway, and
// every level would read the lines again.
const MAX_QUOTE_DEPTH = 32;
const LANGUAGE = /^[A-Za-z0-9_+#.-]{1,20}$/;
const LIST_ITEM = /^([ \t]*)([-*+]|\d+[.)])[ \t]+(.*)$/s;
const TASK = /^\[([ xX])\]\s+(.*)$/s;
const SEPARATOR_CELL = /^:?-{3,}:?$/;

export function renderMarkdown(source: string): string {
  const text = source.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
  return renderBlocks(text.split('\n'), 0);
}

function renderBlocks(lines: string[], quoteDepth: number): string {
  const out: string[] = [];
  let at = 0;
  while (at < lines.length) {
    const line = lines[at];
    if (isBlank(line)) {
      at += 1;
      continue;
    }
    const block =
      fencedCode(lines, at) ??
      heading(line, at) ??
      (isThematicBreak(line) ? { html: '<hr>', next: at + 1 } : null) ??
      (quoteDepth < MAX_QUOTE_DEPTH ? blockQuote(lines, at, quoteDepth) : null) ??
      table(lines, at) ??
      list(lines, at) ??
      indentedCode(lines, at) ??
      underlinedHeading(lines, at) ??
      paragraph(lines, at);
    out.push(block.html);
    at = block.next;
  }
  return out.join('\n');
}

type Block = { html: string; next: number };

function isBlank(line: string): boolean {
  return line.trim() === '';
}

function codeBlock(body: string, language: string | null): string {
  const code = `<pre><code>${escapeHtml(body)}</code></pre>`;
  return language ? `<div class="pv-md-code has-lang"><span class="pv-md-lang">${escapeHtml(language)}</span>${code}</div>` : `<div class="pv-md-code">${code}</div>`;
}

function fenceOf(line: string): { mark: string; length: number; info: string } | null {
  const match = /^(`{3,}|~{3,})(.*)$/s.exec(line);
  return match ? { mark: match[1][0], length: match[1].length, info: match[2] } : null;
}

function fencedCode(lines: string[], at: number): Block | null {
  const fence = fenceOf(lines[at]);
  if (!fence) return null;
  const word = fence.info.trim().split(/\s/)[0];
  const language = LANGUAGE.test(word) ? word : null;
  let end = at + 1;
  while (end < lines.length && !closesFence(lines[end], fence)) end += 1;
  return { html: codeBlock(lines.slice(at + 1, end).join('\n'), language), next: Math.min(end + 1, lines.length) };
}

function closesFence(line: string, fence: { mark: string; length: number }): boolean {
  const run = line.trimEnd();
  if (run.length < fence.length) return false;
  for (const c of run) if (c !== fence.mark) return false;
  return true;
}

function heading(line: string, at: number): Block | null {
  const match = /^(#{1,6})\s+(.*)$/s.exec(line);
  if (!match) return null;
  let end = match[2].length;
  while (end > 0 && (match[2][end - 1] === '#' || /\s/.test(match[2][end - 1]))) end -= 1;
  const level = match[1].length;
  return { html: `<h${level}>${renderInline(match[2].slice(0, end))}</h${level}>`, next: at + 1 };
}

/** Three or more of "-", "*", "_" (mixed), white space anywhere, nothing else. */
function isThematicBreak(line: string): boolean {
  let marks = 0;
  for (const c of line) {
    if (c === '-' || c === '*' || c === '_') marks += 1;
    else if (!/\s/.test(c)) return false;
  }
  return marks >= 3;
}

function blockQuote(lines: string[], at: number, depth: number): Block | null {
  if (lines[at][0] !== '>') return null;
  const inner: string[] = [];
  let end = at;
  for (; end < lines.length && lines[end][0] === '>'; end += 1) {
    const rest = lines[end].slice(1);
    inner.push(/^\s/.test(rest) ? rest.slice(1) : rest);
  }
  return { html: `<blockquote>${renderBlocks(inner, depth + 1)}</blockquote>`, next: end };
}

function splitRow(line: string): string[] {
  let row = line.trim();
  if (row.startsWith('|')) row = row.slice(1);
  if (row.endsWith('|')) row = row.slice(0, -1);
  return row.split('|').map((cell) => cell.trim());
}

function separatorCells(line: string | undefined): string[] | null {
  if (line === undefined || !line.includes('|')) return null;
  const cells = splitRow(line);
  return cells.every((cell) => SEPARATOR_CELL.test(cell)) ? cells : null;
}

function isTableStart(lines: string[], at: number): boolean {
  return lines[at].includes('|') && separatorCells(lines[at + 1]) !== null;
}

function table(lines: string[], at: number): Block | null {
  if (!lines[at].includes('|')) return null;
  const separator = separatorCells(lines[at + 1]);
  if (!separator) return null;
  const head = splitRow(lines[at]);
  const body: string[][] = [];
  let end = at + 2;
  for (; end < lines.length && !isBlank(lines[end]) && lines[end].includes('|'); end += 1) body.push(splitRow(lines[end]));
  const columns = body.reduce((most, cells) => Math.max(most, cells.length), Math.max(head.length, separator.length));
  const align = separator.map((cell) => (cell.startsWith(':') && cell.endsWith(':') ? ' class="align-center"' : cell.endsWith(':') ? ' class="align-right"' : ''));
  const row = (cells: string[], tag: 'th' | 'td') => {
    let html = '<tr>';
    for (let c = 0; c < columns; c += 1) html += `<${tag}${align[c] ?? ''}>${renderInline(cells[c] ?? '')}</${tag}>`;
    return `${html}</tr>`;
  };
  return { html: `<table><thead>${row(head, 'th')}</thead><tbody>${body.map((cells) => row(cells, 'td')).join('')}</tbody></table>`, next: end };
}

type ListItem = { indent: number; ordered: boolean; content: string };

function listItemOf(line: string): ListItem | null {
  const match = LIST_ITEM.exec(line);
  if (!match) return null;
  let indent = 0;
  for (const c of match[1]) indent += c === '\t' ? 4 : 1;
  return { indent, ordered: /\d/.test(match[2]), content: match[3] };
}

/** What ends a paragraph, and a list item when it stands at the first column. */
function startsBlock(lines: string[], at: number): boolean {
  const line = lines[at];
  return fenceOf(line) !== null || isThematicBreak(line) || line[0] === '>' || line[0] === '#' || listItemOf(line) !== null || isTableStart(lines, at);
}

function list(lines: string[], at: number): Block | null {
  const first = listItemOf(lines[at]);
  return first ? readList(lines, at, first.indent, first.ordered) : null;
}

/** A run of items of one kind at one indent; deeper items nest, a blank line ends it all. */
function readList(lines: string[], start: number, indent: number, ordered: boolean): Block & { ended: boolean } {
  const items: string[] = [];
  let at = start;
  let ended = false;
  while (!ended && at < lines.length) {
    const item = listItemOf(lines[at]);
    if (!item || item.indent !== indent || item.ordered !== ordered) break;
    const text = [item.content];
    let nested = '';
    at += 1;
    while (at < lines.length) {
      const line = lines[at];
      const atFirstColumn = !/^\s/.test(line);
      if (isBlank(line) || (atFirstColumn && isThematicBreak(line))) {
        ended = true;
        break;
      }
      const deeper = listItemOf(line);
      if (deeper) {
        if (deeper.indent <= indent) break;
        const inner = readList(lines, at, deeper.indent, deeper.ordered);
        nested += inner.html;
        at = inner.next;
        if (inner.ended) ended = true;
        if (ended) break;
        continue;
      }
      if (atFirstColumn && startsBlock(lines, at)) {
        ended = true;
        break;
      }
      text.push(line.trim());
      at += 1;
    }
    items.push(`<li>${itemText(text)}${nested}</li>`);
  }
  const tag = ordered ? 'ol' : 'ul';
  return { html: `<${tag}>${items.join('')}</${tag}>`, next: at, ended };
}

function itemText(text: string[]): string {
  const task = TASK.exec(text[0]);
  if (!task) return text.map(renderInline).join('<br>');
  const box = `<input type="checkbox" disabled${task[1] === ' ' ? '' : ' checked'}>`;
  return `<label class="pv-task">${box}${[task[2], ...text.slice(1)].map(renderInline).join('<br>')}</label>`;
}

function indentedCode(lines: string[], at: number): Block | null {
  if (!/^( {4}|\t)\S/.test(lines[at])) return null;
  const strip = (line: string) => line.replace(/^( {4}|\t)/, '');
  const body = [strip(lines[at])];
  let end = at + 1;
  while (end < lines.length) {
    if (!isBlank(lines[end])) {
      if (!/^( {4}|\t)/.test(lines[end])) break;
      body.push(strip(lines[end]));
      end += 1;
      continue;
    }
    let after = end;
    while (after < lines.length && isBlank(lines[after])) after += 1;
    if (after === lines.length || !/^( {4}|\t)/.test(lines[after])) break;
    for (; end < after; end += 1) body.push('');
  }
  return { html: codeBlock(body.join('\n'), null), next: end };
}

function underlinedHeading(lines: string[], at: number): Block | null {
  const line = lines[at];
  const under = lines[at + 1];
  if (under === undefined || /^[#>]/.test(line) || line.includes('|') || listItemOf(line) || fenceOf(line)) return null;
  const level = /^=+\s*$/.test(under) ? 1 : /^-+\s*$/.test(under) ? 2 : 0;
  if (!level) return null;
  return { html: `<h${level}>${renderInline(line.trim())}</h${level}>`, next: at + 2 };
}

function paragraph(lines: string[], at: number): Block {
  let end = at + 1;
  // A line that starts a block but matched no rule stands alone.
  if (!startsBlock(lines, at)) {
    while (end < lines.length && !isBlank(lines[end]) && !startsBlock(lines, end)) end += 1;
  }
  return { html: `<p>${lines.slice(at, end).map((line) => renderInline(line.trim())).join('<br>')}</p>`, next: end };
}
