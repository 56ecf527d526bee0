// How the phone names the assistant's scopes: a description under each, and the tool bar's
// summary of the choice.

import { ASK_SCOPES, type AskScopeId } from '../../../app/ask/askScopes';

export const SCOPE_HINTS: Readonly<Record<AskScopeId, string>> = {
  public: '团队空间内的共享文件',
  personal: '个人空间全部内容',
  collab: '与我协作的文件',
};

export function scopeSummary(chosen: ReadonlySet<AskScopeId>): string {
  const picked = ASK_SCOPES.filter((s) => chosen.has(s.id));
  if (picked.length === ASK_SCOPES.length) return '全部';
  if (picked.length === 1) return picked[0].label;
  return `${picked.length} 个范围`;
}
