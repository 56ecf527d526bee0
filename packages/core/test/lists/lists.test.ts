import { describe, expect, it } from 'vitest';
import { highlightPieces, locatorText, noticeKind, noticeMeta, versionedName } from '../../src';

describe('highlightPieces', () => {
  it.each([
    ['no highlight gives the fallback', undefined, [{ text: 'a.txt', hit: false }]],
    ['plain text and hits in order', '季<em>度</em>数据<em>.csv</em>', [
      { text: '季', hit: false },
      { text: '度', hit: true },
      { text: '数据', hit: false },
      { text: '.csv', hit: true },
    ]],
    ['other tags stay literal text', '<b>x</b> <em>y</em>', [
      { text: '<b>x</b> ', hit: false },
      { text: 'y', hit: true },
    ]],
    ['pairs match shortest, across line breaks', '<em>a\nb</em>c<em>d</em>', [
      { text: 'a\nb', hit: true },
      { text: 'c', hit: false },
      { text: 'd', hit: true },
    ]],
    ['the escaper’s entities become their characters, once', '&lt;b&gt;<em>A&amp;B</em>&amp;lt;', [
      { text: '<b>', hit: false },
      { text: 'A&B', hit: true },
      { text: '&lt;', hit: false },
    ]],
    ['other entities stay literal', '&nbsp;<em>q</em>', [{ text: '&nbsp;', hit: false }, { text: 'q', hit: true }]],
    ['an empty pair alone gives the fallback', '<em></em>', [{ text: 'a.txt', hit: false }]],
  ])('%s', (_name, highlight, expected) => {
    expect(highlightPieces(highlight, 'a.txt')).toEqual(expected);
  });
});

describe('locatorText', () => {
  it.each([
    [{ kind: 'page', page_start: 3, page_end: 3 }, '第3页'],
    [{ kind: 'page', page_start: 3, page_end: 5 }, '第3–5页'],
    [{ kind: 'page', page_start: 0, page_end: 5 }, ''],
    [{ kind: 'line', line_start: 12 }, '第12行'],
    [{ kind: 'line', line_start: 2, line_end: 4 }, '第2–4行'],
    [{ kind: 'slide', slide: 4 }, '第4页幻灯片'],
    [{ kind: 'slide', slide: 0 }, ''],
    [{ kind: 'sheet', sheet: '汇总', row: 7 }, '工作表「汇总」第7行'],
    [{ kind: 'sheet', sheet: '汇总', row: 0, cell: 'B2' }, '工作表「汇总」B2'],
    [{ kind: 'sheet', sheet: '汇总' }, '工作表「汇总」'],
    [{ kind: 'sheet', row: 3 }, ''],
    [{ kind: 'chapter' }, ''],
    [undefined, ''],
  ])('%j reads "%s"', (location, text) => {
    expect(locatorText(location)).toBe(text);
  });
});

describe('versionedName', () => {
  it.each([
    ['demo.txt', 3, 'demo(v3).txt'],
    ['archive.tar.gz', 2, 'archive.tar(v2).gz'],
    ['README', 1, 'README(v1)'],
    ['.env', 4, '.env(v4)'],
  ])('%s v%i -> %s', (name, no, out) => {
    expect(versionedName(name, no)).toBe(out);
  });
});

describe('notices', () => {
  it.each([
    [{ type: 'share.inbox' }, 'share'],
    [{ type: 'system', share_id: '9' }, 'share'],
    [{ type: 'comment.mention' }, 'comment'],
    [{ type: 'file.follow', comment_id: '3', node_id: '1' }, 'comment'],
    [{ type: 'file.urge', node_id: '1' }, 'file'],
    [{ type: 'system' }, 'none'],
  ])('%j opens %s', (n, kind) => {
    expect(noticeKind(n)).toBe(kind);
  });

  it('an unknown type reads 通知 in gray, even for names of Object', () => {
    expect(noticeMeta('constructor')).toEqual({ label: '通知', color: 'gray' });
    expect(noticeMeta('file.urge')).toEqual({ label: '催办', color: 'orange' });
  });
});
