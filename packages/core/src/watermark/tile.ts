// The watermark's tile: two slanted marks of the text in a staggered cell pair, drawn as one small
// SVG image that the layer repeats. The slant lives inside the tile, so the repeated pattern keeps
// constant row and column distances and no mark is cut where tiles meet. Every place that shows
// the watermark uses this geometry.

export const WATERMARK_FONT_PX = 12;
export const WATERMARK_ANGLE_DEG = 22;
const LINE_HEIGHT = 1.35;
const GAP_X = 4;
const GAP_Y = 8;
const FAMILIES = ['PingFang SC', 'Microsoft YaHei', 'Noto Sans SC'];

export const WATERMARK_COLORS = {
  light: { fill: '#3e4a5c', opacity: '0.20' },
  dark: { fill: '#e8edf5', opacity: '0.16' },
} as const;

export interface WatermarkTile {
  /** A CSS background-image value. */
  image: string;
  /** A CSS background-size value: the tile's CSS size, so it stays sharp on dense screens. */
  size: string;
}

export interface WatermarkGeometry {
  scale: number;
  fontPx: number;
  lineH: number;
  markW: number;
  markH: number;
  cellW: number;
  cellH: number;
  /** Device pixels. */
  width: number;
  height: number;
}

/** Drawn at the screen's density, between 1 and 2. */
export function watermarkScale(dpr: number): number {
  return Number.isFinite(dpr) ? Math.min(2, Math.max(1, dpr)) : 1;
}

export function watermarkFontPx(scale: number): number {
  return Math.round(WATERMARK_FONT_PX * scale);
}

export function watermarkFont(fontPx: number): string {
  return `400 ${fontPx}px ${FAMILIES.map((family) => `"${family}"`).join(', ')}, sans-serif`;
}

const even = (v: number) => (v % 2 === 0 ? v : v + 1);

/** The cells for a text `textPx` device pixels wide; cells are even so half a cell is whole. */
export function watermarkGeometry(textPx: number, scale: number): WatermarkGeometry {
  const fontPx = watermarkFontPx(scale);
  const lineH = Math.ceil(fontPx * LINE_HEIGHT);
  const a = (WATERMARK_ANGLE_DEG * Math.PI) / 180;
  const markW = Math.ceil(Math.abs(textPx * Math.cos(a)) + Math.abs(lineH * Math.sin(a))) + 2;
  const markH = Math.ceil(Math.abs(textPx * Math.sin(a)) + Math.abs(lineH * Math.cos(a))) + 2;
  const cellW = even(markW + Math.round(fontPx * GAP_X));
  const cellH = even(markH + Math.round(fontPx * GAP_Y));
  return { scale, fontPx, lineH, markW, markH, cellW, cellH, width: 2 * cellW, height: 2 * cellH };
}

function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c] as string);
}

export function watermarkSvg(text: string, dark: boolean, g: WatermarkGeometry): string {
  const { fill, opacity } = dark ? WATERMARK_COLORS.dark : WATERMARK_COLORS.light;
  const families = `${FAMILIES.map((family) => `'${family}'`).join(', ')}, sans-serif`;
  const mark = (x: number, y: number) =>
    `<text x="${x}" y="${y}" transform="rotate(-${WATERMARK_ANGLE_DEG} ${x} ${y})">${escapeXml(text)}</text>`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${g.width}" height="${g.height}" viewBox="0 0 ${g.width} ${g.height}">` +
    `<g fill="${fill}" fill-opacity="${opacity}" font-size="${g.fontPx}" font-weight="400" font-family="${families}" ` +
    `text-anchor="middle" dominant-baseline="middle">` +
    mark(g.cellW / 2, g.cellH / 2) +
    mark(g.cellW + g.cellW / 2, g.cellH + g.cellH / 2) +
    `</g></svg>`
  );
}

/** The text's width on a 2D canvas, or null where the page has none to measure with. */
function canvasWidth(text: string, font: string): number | null {
  if (typeof document === 'undefined') return null;
  try {
    const context = document.createElement('canvas').getContext('2d');
    if (!context) return null;
    context.font = font;
    return context.measureText(text).width;
  } catch {
    return null;
  }
}

/** Device pixels; without a canvas every character counts one font size wide. */
export function measureWatermarkText(text: string, fontPx: number): number {
  const measured = canvasWidth(text, watermarkFont(fontPx));
  const width = measured !== null && Number.isFinite(measured) ? measured : [...text].length * fontPx;
  return Math.max(1, Math.ceil(width));
}

export function watermarkTileFor(text: string, dark: boolean, geometry: WatermarkGeometry): WatermarkTile {
  const svg = watermarkSvg(text, dark, geometry);
  return {
    image: `url("data:image/svg+xml,${encodeURIComponent(svg)}")`,
    size: `${geometry.width / geometry.scale}px ${geometry.height / geometry.scale}px`,
  };
}

/** `dpr` is the window's device pixel ratio (1 when unknown). */
export function screenWatermarkTile(text: string, dark: boolean, dpr: number): WatermarkTile {
  const scale = watermarkScale(dpr);
  const geometry = watermarkGeometry(measureWatermarkText(text, watermarkFontPx(scale)), scale);
  return watermarkTileFor(text, dark, geometry);
}
