// Ending the session: signing out (through the shell when there is one, so that the login screen
// follows without a reload) and, in the IM host, re-authorising as the account now signed in to
// the IM client. A failure to re-authorise is shown, never swallowed.

import { useMemo } from 'react';
import { identityApi, messageOf, pageEnv, reauthorize, SHELL_SESSION_END } from '@harbex/core';
import { useLatest } from '@harbex/ui';
import { useConfirm, useShell, useToastFn } from '../frame/FrameContext';

export interface SessionActions {
  logout: () => void;
  reauthorize: () => void;
}

export function useSessionActions(): SessionActions {
  const latest = useLatest({ confirm: useConfirm(), toast: useToastFn(), shell: useShell() });

  return useMemo(() => {
    const c = () => latest.current;
    const logout = () => {
      c().confirm({
        title: '退出登录',
        description: '退出后需要重新登录才能访问云盘，进行中的传输会被中断。',
        danger: true,
        action: async () => {
          try {
            await identityApi.logout();
          } catch {
            // Signing out locally must work even when the service is unreachable.
          }
          if (c().shell()) window.dispatchEvent(new CustomEvent(SHELL_SESSION_END));
          else pageEnv.reload();
        },
      });
    };

    const reauthorizeNow = () => {
      c().confirm({
        title: '重新授权',
        description: '将退出当前账号，并改用 IM 里现在登录的账号。切换账号后，请先在 IM 登录新账号，再回到这里确认。',
        action: async () => {
          try {
            await reauthorize();
          } catch (error) {
            c().toast(messageOf(error), 'err');
          }
        },
      });
    };

    return { logout, reauthorize: reauthorizeNow };
  }, [latest]);
}
