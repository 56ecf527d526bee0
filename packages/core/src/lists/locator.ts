// Where a full-text hit sits in its file, in the service's own wording.

import type { ContentLocator } from '../types';

const positive = (n: number | undefined): n is number => typeof n === 'number' && n > 0;

function range(start: number | undefined, end: number | undefined, unit: string): string {
  if (!positive(start)) return '';
  return typeof end === 'number' && end > start ? `第${start}–${end}${unit}` : `第${start}${unit}`;
}

export function locatorText(location: ContentLocator | null | undefined): string {
  if (!location) return '';
  switch (location.kind) {
    case 'page':
      return range(location.page_start, location.page_end, '页');
    case 'line':
      return range(location.line_start, location.line_end, '行');
    case 'slide':
      return positive(location.slide) ? `第${location.slide}页幻灯片` : '';
    case 'sheet': {
      if (!location.sheet) return '';
      const sheet = `工作表「${location.sheet}」`;
      if (positive(location.row)) return `${sheet}第${location.row}行`;
      return location.cell ? `${sheet}${location.cell}` : sheet;
    }
    default:
      return '';
  }
}
