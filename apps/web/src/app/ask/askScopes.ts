// Where the assistant looks: the three scopes in their fixed order, the scope parameter the
// service reads, and the scope button's text.

export const ASK_SCOPES = [
  { id: 'public', label: '团队公共空间' },
  { id: 'personal', label: '我的文件' },
  { id: 'collab', label: '协作' },
] as const;

export type AskScopeId = (typeof ASK_SCOPES)[number]['id'];

export const ALL_SCOPES: ReadonlySet<AskScopeId> = new Set(ASK_SCOPES.map((s) => s.id));

/** "all" for every scope; otherwise the chosen ids in the fixed order, whatever order they were ticked in. */
export function scopeParam(chosen: ReadonlySet<AskScopeId>): string {
  const ids = ASK_SCOPES.filter((s) => chosen.has(s.id)).map((s) => s.id);
  return ids.length === ASK_SCOPES.length ? 'all' : ids.join(',');
}

export function scopeButtonLabel(chosen: ReadonlySet<AskScopeId>): string {
  const picked = ASK_SCOPES.filter((s) => chosen.has(s.id));
  if (picked.length === 1) return picked[0].label;
  return picked.length === 0 ? '范围' : `范围 ${picked.length}`;
}
