// The account's fixed limits and checks, shared by the login card, the wide-screen security
// dialog and the phone's account pane.

import type { AuthMe } from '@harbex/core';
import { passwordChecks } from '@harbex/ui';

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_TYPES = 'image/png,image/jpeg,image/gif,image/webp';
/** Characters of a nickname. */
export const NAME_MAX_CHARS = 64;

export const PWD_RULE_TEXT = '密码至少 8 位，且同时包含字母和数字';
export const CODE_RESEND_SECONDS = 60;
/** A password change ends the session; the page reloads to the login screen after this. */
export const PASSWORD_RELOAD_MS = 600;
export const PASSWORD_MISMATCH = '两次输入的新密码不一致';

export type SecurityKind = 'bind' | 'verify' | 'password';

export const SECURITY_KINDS: Readonly<Record<SecurityKind, { title: string; purpose: string }>> = {
  bind: { title: '绑定邮箱', purpose: 'bind' },
  verify: { title: '验证邮箱', purpose: 'verify' },
  password: { title: '修改密码', purpose: 'change' },
};

/** Loose on purpose: something, an at sign, something, a full stop, something; no blanks. */
export function looksEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

export function passwordRulesHold(password: string): boolean {
  return passwordChecks(password).every((c) => c.pass);
}

export type EmailState = 'none' | 'unverified' | 'verified';

/** An address must be verified (again) before it can sign in or be invited. */
export function emailState(me: Pick<AuthMe, 'email' | 'email_verified' | 'must_verify_email'>): EmailState {
  if ((me.email ?? '').trim() === '') return 'none';
  return !me.email_verified || me.must_verify_email ? 'unverified' : 'verified';
}
