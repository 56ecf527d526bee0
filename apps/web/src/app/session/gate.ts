// Which one full-window screen the sign-in gate shows, decided on every render; both interfaces
// draw the same choice with their own screens.

/** `unreachable`: the check got no answer from the service (no connection, 5xx, time-out). */
export type AuthState = 'checking' | 'ok' | 'failed' | 'unreachable';

export type GateScreen =
  | { kind: 'skeleton'; retry: boolean }
  | { kind: 'share' }
  | { kind: 'password-gate' }
  | { kind: 'frame' }
  | { kind: 'login' }
  | { kind: 'unreachable' };

export interface GateInput {
  state: AuthState;
  hasUser: boolean;
  mustChangePassword: boolean;
  shareToken: string | null;
  imHost: boolean;
  authError: string | null;
  loginFailed: boolean;
  slow: boolean;
}

/** First match wins. While the first check is out the login screen never shows: it would flash. */
export function chooseScreen(g: GateInput): GateScreen {
  if (g.shareToken && g.state === 'checking') return { kind: 'skeleton', retry: false };
  if (g.shareToken && g.state !== 'ok') return { kind: 'share' };
  if (g.state === 'ok' && g.hasUser && g.mustChangePassword) return { kind: 'password-gate' };
  if (g.state === 'ok' && g.hasUser) return { kind: 'frame' };
  // A service that does not answer has not refused the session: asking for the password again
  // would not help, and the session may well still be good.
  if (g.state === 'unreachable') return { kind: 'unreachable' };
  if (!g.imHost && g.state === 'failed') return { kind: 'login' };
  const explicit = g.state === 'failed' && (!!g.authError || g.loginFailed);
  return { kind: 'skeleton', retry: explicit || g.slow };
}

export interface RetryCopy {
  title: string;
  body: string;
  reauthorize: boolean;
}

/** The overlay over the skeleton; `reason` is given only for an explicit failure. */
export function retryCopy(imHost: boolean, reason: string | null): RetryCopy {
  if (!imHost) {
    return {
      title: '请在 IM 工作台打开',
      body: '云盘登录只能在 IM 工作台里完成。用浏览器直接打开时，平台不会把授权结果交回来。',
      reauthorize: false,
    };
  }
  if (reason) {
    return {
      title: '授权没有完成',
      body: `${reason}。可以重新发起授权。如果一直失败，请联系管理员确认云盘应用是否可用。`,
      reauthorize: true,
    };
  }
  return {
    title: '授权等待超时',
    body: '正在通过 IM 完成登录。如果授权页没有出现，或已经授权但没有回到云盘，可以重新发起。',
    reauthorize: true,
  };
}

/** The notice over the skeleton while the service cannot be reached; the gate checks again by itself. */
export const UNREACHABLE_COPY = {
  title: '无法连接云盘服务',
  body: '网络或云盘服务恢复后会自动重新连接，不需要重新登录。',
  retry: '立即重试',
} as const;

export const RECHECK_FIRST_MS = 2000;
export const RECHECK_MAX_MS = 30000;

/** The wait before the next check after `tries` unanswered ones in a row: doubling, capped. */
export function recheckDelayMs(tries: number): number {
  return Math.min(RECHECK_MAX_MS, RECHECK_FIRST_MS * 2 ** Math.max(0, tries - 1));
}
