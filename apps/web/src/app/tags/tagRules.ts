// The limits of tags, the same the service enforces: 20 on one item, 32 characters each (code
// points, after trimming).

import { TAG_COLORS } from '@harbex/ui';

export const MAX_COUNT = 20;
export const MAX_LEN = 32;
export const DEFAULT_COLOR: string = TAG_COLORS[0];
export const TOO_LONG = `单个标签不超过 ${MAX_LEN} 个字`;

export const tooLong = (name: string) => [...name.trim()].length > MAX_LEN;

/** The names of the user's tag list in the Chinese-locale order. */
export function catalogOf(colors: Readonly<Record<string, string>>): string[] {
  return Object.keys(colors).sort((a, b) => a.localeCompare(b, 'zh-CN'));
}
