// The login card's fixed texts and checks, shared with the mobile sign-in gate.

import { passwordChecks } from '@harbex/ui';

export type LoginMode = 'login' | 'register' | 'reset';

export const MODE_COPY: Readonly<Record<LoginMode, { title: string; sub: string }>> = {
  login: { title: '登录', sub: '使用已绑定的邮箱登录' },
  register: { title: '注册账号', sub: '用邮箱验证码注册个人盘，注册后没有团队空间' },
  reset: { title: '重置密码', sub: '用邮箱验证码设置新密码' },
};

export const PWD_RULE_TEXT = '密码至少 8 位，且同时包含字母和数字';
export const CODE_RESEND_SECONDS = 60;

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

/** Loose on purpose: something, an at sign, something, a full stop, something; no blanks. */
export function looksEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

export function passwordRulesHold(password: string): boolean {
  return passwordChecks(password).every((c) => c.pass);
}

/** The first broken rule before a submit, or null. Sign-in checks the e-mail only. */
export function submitProblem(mode: LoginMode, email: string, code: string, password: string): string | null {
  if (!looksEmail(email)) return '请输入有效邮箱';
  if (mode === 'login') return null;
  if (code.length !== 6) return '请输入 6 位邮箱验证码';
  if (!passwordRulesHold(password)) return PWD_RULE_TEXT;
  return null;
}
