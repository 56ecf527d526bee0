// The colour of a commenter's round avatar: fixed by the name, so one person keeps one colour.

export const AVATAR_COLORS = ['#fb7299', '#00aeec', '#f7b500', '#2ac864', '#7c5cff', '#ff7f24'] as const;

export function avatarColor(name: string): string {
  let sum = 0;
  for (const ch of name) sum += ch.charCodeAt(0);
  return AVATAR_COLORS[sum % AVATAR_COLORS.length];
}
