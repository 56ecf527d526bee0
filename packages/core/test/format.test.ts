import { describe, expect, it } from 'vitest';
import {
  categoryOfExt,
  formatBytes,
  formatDateTime,
  formatRelative,
  isHtmlNode,
  isMarkdownNode,
  isOfficeDocument,
  nextDuplicateName,
  officeEditKind,
  officeEditLabel,
  officeEditNote,
  percent,
  previewKindOf,
  splitExt,
  type NodeLike,
} from '../src/format';

describe('formatBytes', () => {
  it.each([
    [512, undefined, '512 B'],
    [1023, undefined, '1023 B'],
    [1024, undefined, '1 KB'],
    [1536, undefined, '1.5 KB'],
    [1048576, undefined, '1 MB'],
    [10240, 0, '10 KB'],
    [1.5 * 1024 ** 6, undefined, '1536 PB'],
    [1288490188, 2, '1.2 GB'],
    [-1, undefined, '-'],
    [Number.NaN, undefined, '-'],
    ['12' as unknown as number, undefined, '-'],
  ])('formatBytes(%s, %s) = %s', (bytes, digits, text) => {
    expect(formatBytes(bytes, digits)).toBe(text);
  });
});

describe('times', () => {
  const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0) => new Date(y, m - 1, d, h, min, s);

  it('formats local date and time with padding, or "-"', () => {
    expect(formatDateTime(local(2024, 3, 5, 9, 7).toISOString())).toBe('2024-03-05 09:07');
    expect(formatDateTime(undefined)).toBe('-');
    expect(formatDateTime('not a time')).toBe('-');
  });

  it.each([
    ['30 s in the future', local(2024, 6, 1, 12, 0, 30), local(2024, 6, 1, 12), '刚刚'],
    ['59 s ago', local(2024, 6, 1, 11, 59, 1), local(2024, 6, 1, 12), '刚刚'],
    ['5 minutes ago', local(2024, 6, 1, 11, 55), local(2024, 6, 1, 12), '5 分钟前'],
    ['23:50 yesterday seen at 00:10', local(2024, 6, 1, 23, 50), local(2024, 6, 2, 0, 10), '20 分钟前'],
    ['earlier today', local(2024, 6, 1, 8, 5), local(2024, 6, 1, 12), '今天 08:05'],
    ['47 hours, two calendar days ago', local(2024, 6, 1, 23), local(2024, 6, 3, 22), '昨天'],
    ['same year', local(2024, 3, 5, 10), local(2024, 6, 1, 12), '3月5日'],
    ['another year', local(2023, 12, 31, 10), local(2024, 6, 1, 12), '2023-12-31'],
  ])('formatRelative: %s', (_name, at, now, text) => {
    expect(formatRelative(at.toISOString(), now)).toBe(text);
  });

  it('gives "-" for no time', () => {
    expect(formatRelative(null)).toBe('-');
    expect(formatRelative('garbage')).toBe('-');
  });
});

describe('names', () => {
  it.each([
    ['.env', '.env', ''],
    ['Report.PDF', 'Report', 'pdf'],
    ['archive.tar.gz', 'archive.tar', 'gz'],
    ['trailing.', 'trailing.', ''],
    ['plain', 'plain', ''],
  ])('splitExt(%s)', (name, base, ext) => {
    expect(splitExt(name)).toEqual({ base, ext });
  });

  it('finds the first free numbered name', () => {
    expect(nextDuplicateName('a.txt', ['b.txt'])).toBe('a.txt');
    expect(nextDuplicateName('a.txt', ['a.txt', 'a(1).txt'])).toBe('a(2).txt');
    expect(nextDuplicateName('Report.PDF', ['Report.PDF'])).toBe('Report(1).pdf');
    expect(nextDuplicateName('Report.PDF', ['Report.PDF', 'Report(1).pdf'])).toBe('Report(2).pdf');
    expect(nextDuplicateName('folder', new Set(['folder']))).toBe('folder(1)');
  });

  it('maps extensions to categories', () => {
    expect(categoryOfExt('.DOCX')).toBe('doc');
    expect(categoryOfExt('key')).toBe('ppt');
    expect(categoryOfExt('heic')).toBe('img');
    expect(categoryOfExt('xyz')).toBe('other');
    expect(categoryOfExt(undefined)).toBe('other');
  });

  it.each([
    [5, 0, 100],
    [0, 0, 0],
    [1, 3, 33],
    [7, 5, 100],
    [-1, 5, 0],
  ])('percent(%i, %i) = %i', (done, total, value) => {
    expect(percent(done, total)).toBe(value);
  });
});

describe('previewKindOf', () => {
  it.each<[string, NodeLike, string]>([
    ['a .txt with category doc and no ext', { name: 'notes.txt', category: 'doc', size: 10 }, 'text'],
    ['the same at 3 MB', { name: 'notes.txt', category: 'doc', size: 3 * 1024 * 1024 }, 'none'],
    ['an mkv', { name: 'movie.mkv', category: 'video' }, 'none'],
    ['an apk sent as text', { name: 'setup.apk', mime: 'text/plain' }, 'none'],
    ['category video without extension', { name: 'clip', category: 'video' }, 'video'],
    ['a pdf by category', { name: 'x.pdf', category: 'pdf' }, 'pdf'],
    ['a heic photo', { name: 'IMG.HEIC', category: 'img' }, 'none'],
    ['a png', { name: 'a.png', category: 'img' }, 'image'],
    ['json by mime', { name: 'data', mime: 'application/ld+json; charset=utf-8' }, 'text'],
    ['html by mime', { name: 'page.htm', mime: 'text/html' }, 'text'],
    ['pdf by mime', { name: 'doc.bin2', mime: 'Application/PDF' }, 'pdf'],
    ['image mime on a tiff', { name: 'scan.tiff', mime: 'image/tiff' }, 'none'],
    ['audio by category', { name: 'song.flac', category: 'audio' }, 'audio'],
    ['a docx is not decided here', { name: 'a.docx', category: 'doc' }, 'none'],
    ['source code', { name: 'main.rs', ext: '.RS' }, 'text'],
    ['an unknown mime falls back to the category', { name: 'a.md', mime: 'application/x-unknown', category: 'doc' }, 'text'],
  ])('%s', (_name, node, kind) => {
    expect(previewKindOf(node)).toBe(kind);
  });
});

describe('office editing', () => {
  const docx = { name: 'plan.docx', node_type: 2, perm: 1 | 8 };
  it.each<[string, NodeLike, string | null]>([
    ['a personal file', docx, 'solo'],
    ['space "0"', { ...docx, space_id: '0' }, 'solo'],
    ['a team file', { ...docx, space_id: '12' }, 'collab'],
    ['one collaborator', { ...docx, collaborators: ['李雷'] }, 'collab'],
    ['shared with me', { ...docx, collab_by: '韩梅梅' }, 'collab'],
    ['no edit permission', { ...docx, perm: 5 }, null],
    ['a pdf', { ...docx, name: 'plan.pdf' }, null],
    ['a folder', { ...docx, node_type: 1 }, null],
  ])('%s', (_name, node, kind) => {
    expect(officeEditKind(node)).toBe(kind);
  });

  it('names the kinds and the document sets', () => {
    expect(officeEditLabel('collab')).toBe('协同编辑');
    expect(officeEditLabel('solo')).toBe('在线编辑');
    expect(officeEditNote('solo')).toBe('只有你在编辑，关闭时保存');
    expect(isOfficeDocument({ name: 'x.ett' })).toBe(true);
    expect(isOfficeDocument({ name: 'x.csv' })).toBe(false);
    expect(isMarkdownNode({ name: 'README.mdown' })).toBe(true);
    expect(isHtmlNode({ name: 'a.shtm' })).toBe(true);
  });
});
