// @vitest-environment jsdom

import { afterEach, describe, expect, it, vi } from 'vitest';
import { screenWatermarkText, watermarkClock, watermarkHasTime } from '../../src/watermark/text';
import { measureWatermarkText, screenWatermarkTile, watermarkGeometry, watermarkScale, watermarkSvg } from '../../src/watermark/tile';

afterEach(() => vi.restoreAllMocks());

// A canvas whose text is `perChar` pixels per character, recording the fonts it was given.
function fakeCanvas(perChar: number | null) {
  const fonts: string[] = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => {
    if (perChar === null) return null;
    const context = { font: '', measureText: (text: string) => (fonts.push(context.font), { width: text.length * perChar }) };
    return context;
  }) as unknown as HTMLCanvasElement['getContext']);
  return fonts;
}

function parseTile(image: string): Document {
  const match = /^url\("data:image\/svg\+xml,(.*)"\)$/.exec(image);
  expect(match).not.toBeNull();
  return new DOMParser().parseFromString(decodeURIComponent((match as RegExpExecArray)[1]), 'image/svg+xml');
}

describe('screenWatermarkText', () => {
  const now = new Date(2025, 2, 8, 9, 5, 59);

  it('joins the non-empty parts in order, the time part as local time to the minute', () => {
    const policy = { enabled: true, parts: [{ key: 'name', text: ' 张三 ' }, { key: 'dept', text: '  ' }, { key: 'time' }, { key: 'id', text: 'E1024' }] };
    expect(screenWatermarkText(policy, now)).toBe('张三 · 2025-03-08 09:05 · E1024');
    expect(watermarkClock(new Date(2025, 11, 31, 23, 59))).toBe('2025-12-31 23:59');
    expect(watermarkHasTime(policy)).toBe(true);
  });

  it.each([
    ['no policy', undefined],
    ['a policy switched off', { enabled: false, parts: [{ key: 'name', text: '张三' }, { key: 'time' }] }],
    ['only empty texts', { enabled: true, parts: [{ key: 'name', text: '' }, { key: 'dept' }] }],
    ['no parts', { enabled: true }],
  ])('draws nothing for %s', (_case, policy) => {
    expect(screenWatermarkText(policy, now)).toBe('');
    expect(watermarkHasTime(policy)).toBe(false);
  });
});

describe('watermark geometry', () => {
  it('lays out the slanted mark with the gaps around it', () => {
    expect(watermarkGeometry(100, 1)).toEqual({ scale: 1, fontPx: 12, lineH: 17, markW: 102, markH: 56, cellW: 150, cellH: 152, width: 300, height: 304 });
    expect(watermarkGeometry(88, 2)).toMatchObject({ fontPx: 24, lineH: 33, markW: 96, markH: 66, cellW: 192, cellH: 258 });
  });

  it('keeps cells even so half a cell is a whole pixel', () => {
    for (const scale of [1, 1.25, 1.5, 2]) {
      for (let textPx = 1; textPx <= 400; textPx += 7) {
        const { cellW, cellH } = watermarkGeometry(textPx, scale);
        expect([cellW % 2, cellH % 2]).toEqual([0, 0]);
      }
    }
  });

  it.each([
    [3, 2],
    [2, 2],
    [1.5, 1.5],
    [0.5, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('draws at scale %s for a device pixel ratio of %s', (dpr, scale) => {
    expect(watermarkScale(dpr)).toBe(scale);
  });
});

describe('screenWatermarkTile', () => {
  it('measures on a canvas at the scaled font and shows the tile at its CSS size', () => {
    const fonts = fakeCanvas(11);
    const tile = screenWatermarkTile('张三 · 2025-03-08 09:05', false, 3);
    expect(fonts).toEqual(['400 24px "PingFang SC", "Microsoft YaHei", "Noto Sans SC", sans-serif']);
    const g = watermarkGeometry(Math.ceil('张三 · 2025-03-08 09:05'.length * 11), 2);
    expect(tile.size).toBe(`${g.width / 2}px ${g.height / 2}px`);
    const svg = parseTile(tile.image).documentElement;
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([String(g.width), String(g.height)]);
  });

  it('counts one font size per character without a drawing context', () => {
    fakeCanvas(null);
    expect(measureWatermarkText('A😀', 12)).toBe(24);
    expect(measureWatermarkText('', 12)).toBe(1);
  });

  it('draws two staggered marks, slanted up to the right, with the text escaped', () => {
    fakeCanvas(8);
    const text = `<b>&"'</b>`;
    const doc = parseTile(screenWatermarkTile(text, false, 1).image);
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(doc.documentElement.namespaceURI).toBe('http://www.w3.org/2000/svg');
    const g = watermarkGeometry(text.length * 8, 1);
    const marks = [...doc.getElementsByTagName('text')];
    expect(marks.map((m) => m.textContent)).toEqual([text, text]);
    expect(marks.map((m) => [m.getAttribute('x'), m.getAttribute('y'), m.getAttribute('transform')])).toEqual([
      [String(g.cellW / 2), String(g.cellH / 2), `rotate(-22 ${g.cellW / 2} ${g.cellH / 2})`],
      [String(g.cellW * 1.5), String(g.cellH * 1.5), `rotate(-22 ${g.cellW * 1.5} ${g.cellH * 1.5})`],
    ]);
    const group = doc.getElementsByTagName('g')[0];
    expect([group.getAttribute('text-anchor'), group.getAttribute('dominant-baseline'), group.getAttribute('font-weight')]).toEqual(['middle', 'middle', '400']);
  });

  it.each([
    [false, '#3e4a5c', '0.20'],
    [true, '#e8edf5', '0.16'],
  ])('fills for the dark theme %s with %s at %s', (dark, fill, opacity) => {
    const group = new DOMParser().parseFromString(watermarkSvg('张三', dark, watermarkGeometry(24, 1)), 'image/svg+xml').getElementsByTagName('g')[0];
    expect([group.getAttribute('fill'), group.getAttribute('fill-opacity')]).toEqual([fill, opacity]);
  });
});
