import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderMarkdown } from '../../src/markdown';

const A = 'target="_blank" rel="noopener noreferrer"';

describe('renderMarkdown blocks', () => {
  it.each([
    ['a script element is text in a paragraph', '<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    ['two lines are one paragraph with a break', 'one\ntwo', '<p>one<br>two</p>'],
    ['CR LF and lone CR are line ends, a BOM is dropped', '\ufeffone\r\ntwo\rthree', '<p>one<br>two<br>three</p>'],
    ['a line over --- is a level-2 heading', 'Title\n---', '<h2>Title</h2>'],
    ['a line over === is a level-1 heading', 'Title\n===  ', '<h1>Title</h1>'],
    ['a line over *** is a paragraph and a break', 'Title\n***', '<p>Title</p>\n<hr>'],
    ['three spaced dashes are a break, not a list', '- - -', '<hr>'],
    ['mixed break markers', ' _ * - ', '<hr>'],
    ['ATX heading drops trailing hashes', '## Plan ##  ', '<h2>Plan</h2>'],
    ['a hash directly followed by text is a paragraph of its own', 'intro\n#tag\nmore', '<p>intro</p>\n<p>#tag</p>\n<p>more</p>'],
    ['seven hashes are no heading', '####### x', '<p>####### x</p>'],
    [
      'an unclosed fence with js holds the rest',
      '```js\nlet a = 1 < 2;\n\nmore',
      '<div class="pv-md-code has-lang"><span class="pv-md-lang">js</span><pre><code>let a = 1 &lt; 2;\n\nmore</code></pre></div>',
    ],
    ['a closing fence must be as long and of the same mark', '````\na\n```\n~~~~\n````  \nafter', '<div class="pv-md-code"><pre><code>a\n```\n~~~~</code></pre></div>\n<p>after</p>'],
    ['a fence language outside the allowed letters is dropped', '``` <b>\nx\n```', '<div class="pv-md-code"><pre><code>x</code></pre></div>'],
    ['ordered list counts from 1', '3. three\n4. four', '<ol><li>three</li><li>four</li></ol>'],
    ['an unordered item then an ordered one', '- a\n1. b', '<ul><li>a</li></ul>\n<ol><li>b</li></ol>'],
    ['nested list after the item text', '- a\n  - b\n  - c\n- d', '<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d</li></ul>'],
    ['a tab counts four columns', '- a\n\t1) b', '<ul><li>a<ol><li>b</li></ol></li></ul>'],
    ['continuation lines join with a break', '- a\n  more\nlazy', '<ul><li>a<br>more<br>lazy</li></ul>'],
    ['a blank line ends the list', '- a\n\n- b', '<ul><li>a</li></ul>\n<ul><li>b</li></ul>'],
    ['a block at the first column ends the list', '- a\n> q', '<ul><li>a</li></ul>\n<blockquote><p>q</p></blockquote>'],
    [
      'task items',
      '- [ ] todo\n- [x] done\n- [X]no',
      '<ul><li><label class="pv-task"><input type="checkbox" disabled>todo</label></li><li><label class="pv-task"><input type="checkbox" disabled checked>done</label></li><li>[X]no</li></ul>',
    ],
    ['a quote is rendered again inside', '> # T\n>> deeper\n> - x', '<blockquote><h1>T</h1>\n<blockquote><p>deeper</p></blockquote>\n<ul><li>x</li></ul></blockquote>'],
    ['indented code keeps inner blank lines followed by code', '    a\n\n\tb\n\nafter', '<div class="pv-md-code"><pre><code>a\n\nb</code></pre></div>\n<p>after</p>'],
    ['indented lines after a paragraph line continue it', 'para\n    not code', '<p>para<br>not code</p>'],
    ['five spaces are no code', '     x', '<p>x</p>'],
    [
      'a table pads short rows and aligns columns',
      '| a | b | c |\n|:---:|---:|---|\n| 1 | 2 |\nx|y|z|w',
      '<table><thead><tr><th class="align-center">a</th><th class="align-right">b</th><th>c</th><th></th></tr></thead><tbody><tr><td class="align-center">1</td><td class="align-right">2</td><td></td><td></td></tr><tr><td class="align-center">x</td><td class="align-right">y</td><td>z</td><td>w</td></tr></tbody></table>',
    ],
    ['a separator of fewer than three dashes is no table', 'a|b\n--|--', '<p>a|b<br>--|--</p>'],
    ['a table head ends a paragraph', 'text\na|b\n---|---', '<p>text</p>\n<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody></tbody></table>'],
  ])('%s', (_, source, html) => {
    expect(renderMarkdown(source)).toBe(html);
  });
});

describe('renderMarkdown inline', () => {
  const inline = (source: string) => renderMarkdown(source).replace(/^<p>|<\/p>$/g, '');
  it.each([
    ['javascript links stay text', '[x](javascript:alert(1))', '[x](javascript:alert(1))'],
    ['an image of a mailto address is "!" and a mailto link', '![a](mailto:a@b.c)', `!<a href="mailto:a@b.c" ${A}>a</a>`],
    ['an image of an https address', '![cat "1"](https://x.test/c.png "t")', '<img src="https://x.test/c.png" alt="cat &quot;1&quot;" loading="lazy">'],
    ['a link is normalised and its text rendered', '[**b**](HTTPS://X.test/a b)', `<a href="https://x.test/a" ${A}><strong>b</strong></a>`],
    ['a relative link is refused', '[a](/harbex/api/v1/x) [b](//evil.test)', '[a](/harbex/api/v1/x) [b](//evil.test)'],
    ['an onerror picture is text', '<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['an angle address links', '<https://x.test/?a=1&b=2>', `<a href="https://x.test/?a=1&amp;b=2" ${A}>https://x.test/?a=1&amp;b=2</a>`],
    ['snake_case gives no emphasis', 'snake_case_name and _em_', 'snake_case_name and <em>em</em>'],
    ['strong between two **', 'a **b** c', 'a <strong>b</strong> c'],
    ['***, ___, ~~', '***a*** ___b___ ~~c~~', '<strong><em>a</em></strong> <strong><em>b</em></strong> <del>c</del>'],
    ['a closing * followed by * is skipped with it', '*a **b** c*', '<em>a <strong>b</strong> c</em>'],
    ['an empty inside is no emphasis', '** x', '** x'],
    ['code spans are not parsed', '`<b>*x*</b>` `` y', '<code>&lt;b&gt;*x*&lt;/b&gt;</code> <code></code> y'],
    ['an unclosed backtick is text', 'a ` b', 'a ` b'],
    ['backslash escapes, a final backslash stays', '\\*no\\* \\', '*no* \\'],
    ['a bare address leaves CJK punctuation', '见 https://x.test/a。', `见 <a href="https://x.test/a" ${A}>https://x.test/a</a>。`],
    ['trailing ASCII, then CJK punctuation', '(https://x.test/a）.', `(<a href="https://x.test/a" ${A}>https://x.test/a</a>）.`],
    ['entities decode and are escaped again', '&lt;b&gt; &#x4E2D; &#20013; &copy; &AMP;', '&lt;b&gt; 中 中 &amp;copy; &amp;'],
    ['an out-of-range numeric entity stays', '&#1114112;', '&amp;#1114112;'],
    ['quotes are escaped', `"a" 'b'`, '&quot;a&quot; &#39;b&#39;'],
  ])('%s', (_, source, html) => {
    expect(inline(source)).toBe(html);
  });

  it('a link address with a backtick or quote is escaped inside the attribute', () => {
    expect(inline('[a](https://x.test/`"x)')).toBe(`<a href="https://x.test/%60%22x" ${A}>a</a>`);
  });
});

describe('renderMarkdown on hostile input', () => {
  it.each([
    ['200,000 ">"', '>'.repeat(200_000)],
    ['200,000 "["', '['.repeat(200_000)],
    ['200,000 "*"', `a${'*'.repeat(200_000)}`],
    ['200,000 backticks', '`'.repeat(200_000)],
    ['200,000 "_" between letters', 'a_'.repeat(100_000)],
    ['nested emphasis', '*_'.repeat(50_000) + 'x' + '_*'.repeat(50_000)],
    ['quotes on many lines', '> '.repeat(100).concat('x\n').repeat(500)],
    ['unclosed links with an address', '[a]('.repeat(50_000) + ')'],
    ['angle brackets', '<'.repeat(100_000) + '>'.repeat(100_000)],
  ])('%s renders without overflowing the stack', (_, source) => {
    const html = renderMarkdown(source);
    expect(html.length).toBeGreaterThan(0);
    expect(html).not.toMatch(/<(?!\/?(p|br|blockquote|em|strong|code|div|pre|h\d|ul|ol|li|hr)\b)/);
  });

  it('deep quotes end in text past the nesting limit', () => {
    const html = renderMarkdown('>'.repeat(200_000));
    expect(html.match(/<blockquote>/g)?.length).toBe(32);
    expect(html).toContain('&gt;'.repeat(1000));
  });
});

describe('renderMarkdown and the page’s own origin', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const page = (origin: string) => vi.stubGlobal('location', new URL(`${origin}/harbex/`));

  it.each([
    ['http://127.0.0.1:17321/harbex/api/v1/office/edit/7'],
    ['http://127.1:17321/harbex/api/v1/office/edit/7'],
    ['http://2130706433:17321/harbex/api/v1/x'],
    ['http://0x7f.0.0.1:17321/harbex/api/v1/x'],
    ['http://127.0.0.1.:17321/harbex/api/v1/x'],
    ['HTTP://127.000.000.001:17321/x'],
  ])('never renders an image or a link of the page origin spelled %s', (address) => {
    page('http://127.0.0.1:17321');
    const html = renderMarkdown(`![a](${address}) [b](${address}) <${address}> ${address}`);
    expect(html).not.toMatch(/<img|<a /);
  });

  it('refuses the shell’s document origin and localhost where it is the page’s origin', () => {
    page('http://localhost:5173');
    const shell = { login: () => undefined, logout: () => undefined };
    Object.defineProperty(shell, 'documentOrigin', { value: 'http://127.0.0.2:17322' });
    vi.stubGlobal('window', { __HARBEX_SHELL__: shell });
    for (const address of ['http://LOCALHOST:5173/harbex/api/v1/x', 'http://localhost:5173/x', 'http://127.0.0.2:17322/harbex/api/v1/office-proxy/a']) {
      expect(renderMarkdown(`![a](${address})`)).not.toContain('<img');
    }
  });

  it('keeps other http(s) pictures and links, other ports of the same host included', () => {
    page('http://127.0.0.1:17321');
    expect(renderMarkdown('![a](https://img.example/c.png)')).toBe('<p><img src="https://img.example/c.png" alt="a" loading="lazy"></p>');
    expect(renderMarkdown('[b](http://127.0.0.1:8080/x)')).toContain('<a href="http://127.0.0.1:8080/x"');
    expect(renderMarkdown('[m](mailto:a@b.c)')).toContain('href="mailto:a@b.c"');
  });
});
