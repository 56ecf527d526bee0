// The phone's security sheet over the shared form: every problem and outcome is a toast, and the
// sheet stays open with its state after a failure.

import { useCallback } from 'react';
import type { SecurityKind } from '../../../app/identity/identityRules';
import { useSecurityForm } from '../../../app/identity/useSecurityForm';
import { useMobile } from '../../frame/MobileContext';

const DONE: Readonly<Record<SecurityKind, string>> = { bind: '邮箱已绑定', verify: '邮箱已验证', password: '密码已修改，请重新登录' };

export function useSecuritySheet(kind: SecurityKind, onClose: () => void) {
  const { me, reloadMe, toast } = useMobile();
  const onFinished = useCallback(
    (done: SecurityKind) => {
      if (done !== 'password') onClose();
      toast(DONE[done], 'ok');
    },
    [onClose, toast],
  );
  return useSecurityForm({
    kind,
    bound: me.email ?? '',
    refresh: reloadMe,
    onFinished,
    onProblem: toast,
    onSent: useCallback(() => toast('验证码已发送', 'ok'), [toast]),
  });
}

export type SecuritySheetState = ReturnType<typeof useSecuritySheet>;
