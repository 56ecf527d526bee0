// The texts the share offer shows when a copied link cannot be opened or its password is refused.

import { ApiError, messageOf } from '../http';

const GONE = /失效|过期|不存在|撤销/;

/** Why a share could not be looked at, in words the offer can show. */
export function shareOpenFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : '';
  if (GONE.test(message)) return '这条分享已经失效';
  if (message.includes('密码')) return '提取密码不正确';
  return message || '暂时打不开这条分享';
}

/**
 * Only the service's refusal means a wrong password; a lost connection, a time-out or a server
 * failure says what happened instead, so that the user does not retype a right password.
 */
export function shareVerifyFailureText(error: unknown): string {
  if (error instanceof ApiError && !error.retryable) return '提取密码不正确';
  return messageOf(error);
}
