// Who may write comments, for both interfaces: anyone who may see the file may also comment on
// it, and the comment bit alone lets a user comment on a file they cannot open.

import { hasPerm, PERM } from '@harbex/shared';

export function mayComment(perm: number | null | undefined): boolean {
  const held = perm ?? 0;
  return hasPerm(held, PERM.VIEW) || hasPerm(held, PERM.COMMENT);
}
