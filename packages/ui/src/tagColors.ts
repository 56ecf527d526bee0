// Tag colours: the palette offered for new tags and the text colour readable on a tag.

export const TAG_COLORS = ['#2B6FFF', '#34C77B', '#FF9F43', '#F25555', '#7C5CFF', '#22B8CF', '#E8B931', '#8F959E'] as const;

/** Background of the "协作" chip, which marks a collaboration and is never a user tag. */
export const COLLAB_TAG_COLOR = '#D6E4FF';
export const DEFAULT_TAG_COLOR = '#E7EEF9';

const DARK_INK = '#1f2329';

export function inkOn(color: string): string {
  const hex = color.trim().replace('#', '');
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return DARK_INK;
  const r = parseInt(hex.slice(0, 2), 16);
  const g = parseInt(hex.slice(2, 4), 16);
  const b = parseInt(hex.slice(4, 6), 16);
  return (299 * r + 587 * g + 114 * b) / 1000 >= 160 ? DARK_INK : '#ffffff';
}
