import { describe, expect, it } from 'vitest';
import { canResend, citeFileCount, NO_GROUNDS_ANSWER, refsHtml, renderMarkdown, sourceLocator, splitLiveMarkdown } from '../../src/markdown';
import type { AiCitation } from '../../src/types';

const cite = (node_id: string, name: string, extra: Partial<AiCitation> = {}): AiCitation => ({ node_id, name, ...extra });

describe('splitLiveMarkdown', () => {
  it.each([
    ['no line feed is all rest', 'partial', '', 'partial'],
    ['the unfinished last line stays rest', 'a\nb', 'a\n', 'b'],
    ['an open fence stays rest from its line on', 'intro\n```js\ncode', 'intro\n', '```js\ncode'],
    ['a closed fence is done', 'a\n```\nx\n```\ny', 'a\n```\nx\n```\n', 'y'],
    ['an open fence on the first line leaves nothing done', '```\ncode\n', '', '```\ncode\n'],
    ['CR LF counts as a line end', 'a\r\nb', 'a\n', 'b'],
  ])('%s', (_, source, done, rest) => {
    expect(splitLiveMarkdown(source)).toEqual({ done, rest });
  });
});

describe('sourceLocator', () => {
  it.each([
    ['第12行', '第12行'],
    [' 第3页 ', '第3页'],
    ['第2页幻灯片', '第2页幻灯片'],
    ['工作表「销售」第8行', '工作表「销售」第8行'],
    ['工作表「Q1 数据」AB12', '工作表「Q1 数据」AB12'],
    ['无法读取', '无法读取'],
    ['第3-5行', ''],
    ['全文', ''],
    ['工作表「销售」', ''],
    [undefined, ''],
  ])('%s -> %s', (text, kept) => {
    expect(sourceLocator(text)).toBe(kept);
  });
});

describe('citeFileCount and canResend', () => {
  it('counts distinct non-empty node ids', () => {
    expect(citeFileCount([cite('1', 'a'), cite('1', 'a'), cite('', 'b'), cite('2', 'c')])).toBe(2);
    expect(citeFileCount(undefined)).toBe(0);
  });

  it.each([
    [{ role: 'assistant', content: 'x', failed: true }, true],
    [{ role: 'assistant', content: ` ${NO_GROUNDS_ANSWER}\n` }, true],
    [{ role: 'assistant', content: 'an answer' }, false],
    [{ role: 'user', content: NO_GROUNDS_ANSWER, failed: true }, false],
  ] as const)('%o -> %s', (message, expected) => {
    expect(canResend(message)).toBe(expected);
  });
});

describe('refsHtml', () => {
  const two = [cite('11', '计划.md', { locator_text: '第3行', quote: '要点 "a" <b>' }), cite('22', 'b&c.pdf', { locator_text: '第1-2页' })];

  it('turns markers into sup elements when two files are cited', () => {
    const html = refsHtml(renderMarkdown('见 [1] 和 [2]，[3] 不存在。'), two);
    expect(html).toBe(
      '<p>见 <sup class="ask-ref" data-node="11" title="《计划.md》 第3行\n要点 &quot;a&quot; &lt;b&gt;">1</sup> 和 <sup class="ask-ref" data-node="22" title="《b&amp;c.pdf》">2</sup>，[3] 不存在。</p>',
    );
  });

  it('removes markers when a single file is cited', () => {
    expect(refsHtml('<p>a[1] b[2]</p>', [cite('1', 'x'), cite('1', 'x')])).toBe('<p>a b</p>');
  });

  it('leaves code and tags alone', () => {
    const html = renderMarkdown('`[1]`\n\n```\n[2]\n```\n\n[x](https://a.test/[1]) [1]');
    const out = refsHtml(html, two);
    expect(out).toContain('<code>[1]</code>');
    expect(out).toContain('<code>[2]</code>');
    expect(out).toContain('href="https://a.test/[1]"');
    expect(out.match(/<sup/g)).toHaveLength(1);
  });

  it('returns the HTML unchanged without citations', () => {
    expect(refsHtml('<p>[1]</p>', [])).toBe('<p>[1]</p>');
  });
});
