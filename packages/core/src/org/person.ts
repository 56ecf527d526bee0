// Finding people by name or e-mail: when a query is worth sending, and the one line that tells
// two people of the same name apart.

import type { UserBrief } from '../types';

/** Two characters (code points) at least, or any text with the at sign (a whole e-mail address). */
export function personQueryReady(query: string): boolean {
  const q = query.trim();
  return q !== '' && (q.includes('@') || [...q].length >= 2);
}

/** The department and the masked e-mail, those that are not blank; "成员" when neither is known. */
export function personMeta(user: Pick<UserBrief, 'department' | 'email'>): string {
  const parts = [user.department, user.email].map((part) => (part ?? '').trim()).filter(Boolean);
  return parts.length ? parts.join(' · ') : '成员';
}
