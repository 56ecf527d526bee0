// The login card's fixed texts and checks, shared with the mobile sign-in gate.

import { looksEmail, passwordRulesHold, PWD_RULE_TEXT } from '../identity/identityRules';

export { CODE_RESEND_SECONDS, looksEmail, passwordRulesHold, PWD_RULE_TEXT } from '../identity/identityRules';

export type LoginMode = 'login' | 'register' | 'reset';

export const MODE_COPY: Readonly<Record<LoginMode, { title: string; sub: string }>> = {
  login: { title: '登录', sub: '使用已绑定的邮箱登录' },
  register: { title: '注册账号', sub: '用邮箱验证码注册个人盘，注册后没有团队空间' },
  reset: { title: '重置密码', sub: '用邮箱验证码设置新密码' },
};

const AUTH_ERRORS: Readonly<Record<string, string>> = {
  '10001': '会话不存在或已过期',
  '10102': '租户不匹配，请联系管理员',
  '11307': '后台账号不能登录客户端',
};

/** The text for the platform's refusal brought back in `auth_error`, or null for none. */
export function describeAuthError(code: string | null | undefined): string | null {
  if (!code) return null;
  return AUTH_ERRORS[code] ?? `授权未完成（错误码 ${code}）`;
}

/** The first broken rule before a submit, or null. Sign-in checks the e-mail only. */
export function submitProblem(mode: LoginMode, email: string, code: string, password: string): string | null {
  if (!looksEmail(email)) return '请输入有效邮箱';
  if (mode === 'login') return null;
  if (code.length !== 6) return '请输入 6 位邮箱验证码';
  if (!passwordRulesHold(password)) return PWD_RULE_TEXT;
  return null;
}
