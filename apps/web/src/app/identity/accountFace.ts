// The name and picture the account areas show. Inside the IM host they follow the IM account;
// elsewhere the user's own nickname and picture win when set.

import type { AuthMe } from '@harbex/core';

export interface AccountFace {
  name: string;
  avatarUrl: string;
}

export function accountFace(me: Pick<AuthMe, 'name' | 'avatar_url' | 'custom_name' | 'custom_avatar_url'>, im: boolean): AccountFace {
  if (im) return { name: me.name ?? '', avatarUrl: me.avatar_url ?? '' };
  return {
    name: me.custom_name || me.name || '',
    avatarUrl: me.custom_avatar_url || me.avatar_url || '',
  };
}
