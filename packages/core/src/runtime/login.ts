// Signing in through the IM platform. Four rules keep it from looping: the page never redirects
// to itself; a tab jumps to the authorisation automatically at most once; an `auth_error` in the
// address means the last round failed, so the user presses the button; and the page never
// navigates to the service's own /auth/login, which the IM web view would not follow.

import { lockZivedovirEntry, restoreReturnHash } from '../hash';
import { desktopShell } from '../shell';
import { authApi } from './client';
import { pageEnv } from './env';
import { currentTenantCode, isInImWebview, pageUrl, readAuthError } from './hosts';
import { endShellSession } from './session';
import { vexil, type VexilFn } from './vexil';

export const LOGIN_ATTEMPT_KEY = 'harbex_login_attempted';
export const DEFAULT_AUTH_SCOPE = 'user:profile:read';
const BRIDGE_POLL_MS = 150;
const BRIDGE_WAIT_MS = 2500;
const AUTH_CODE_WAIT_MS = 8000;

let loginInFlight: Promise<void> | null = null;
let reauthInFlight = false;

export function isLoginInFlight(): boolean {
  return loginInFlight !== null;
}

export function isReauthorizing(): boolean {
  return reauthInFlight;
}

/**
 * Takes the tab's one ticket for an automatic login. Without usable sessionStorage the answer is
 * no: no automatic login rather than a risk of a loop.
 */
export function tryAutoLogin(): boolean {
  if (!isInImWebview() || readAuthError() !== null) return false;
  try {
    if (sessionStorage.getItem(LOGIN_ATTEMPT_KEY) === '1') return false;
    sessionStorage.setItem(LOGIN_ATTEMPT_KEY, '1');
    return true;
  } catch {
    return false;
  }
}

/** A web view opened from a card may inject its bridge after the page starts. */
async function waitForGetAuthCode(): Promise<VexilFn | undefined> {
  const now = () => vexil()?.getAuthCode as VexilFn | undefined;
  if (typeof now() === 'function') return now();
  if (!isInImWebview()) return undefined;
  for (let waited = 0; waited < BRIDGE_WAIT_MS; waited += BRIDGE_POLL_MS) {
    await new Promise((resolve) => setTimeout(resolve, BRIDGE_POLL_MS));
    if (typeof now() === 'function') return now();
  }
  return undefined;
}

function scopesOf(scope: string): string[] {
  const scopes = scope.split(/[\s,]+/).filter(Boolean);
  return scopes.length ? scopes : [DEFAULT_AUTH_SCOPE];
}

/**
 * A one-time code for the account now logged in to the IM client. The authorisation page would
 * reuse the web view's cookie, which after an account switch often still belongs to someone else.
 */
export async function requestNativeAuthCode(appKey: string, redirectUri: string, scope: string): Promise<string> {
  if (!appKey || !redirectUri) return '';
  const getAuthCode = await waitForGetAuthCode();
  if (!getAuthCode) return '';
  return new Promise<string>((resolve) => {
    let settled = false;
    const finish = (code: string) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(code);
    };
    const timer = setTimeout(() => finish(''), AUTH_CODE_WAIT_MS);
    try {
      getAuthCode.call(vexil(), {
        appKey,
        redirectUri,
        scopes: scopesOf(scope),
        state: String(Date.now()),
        onSuccess: (data: { authorizationCode?: unknown; code?: unknown } | undefined) => {
          const code = data?.authorizationCode || data?.code;
          finish(typeof code === 'string' ? code : code ? String(code) : '');
        },
        onFail: () => finish(''),
      } as never);
    } catch {
      finish('');
    }
  });
}

interface Authorization {
  url: string;
  code: string;
  tenant: string | undefined;
}

/** Steps shared by the login and the account switch: keep the deep link, ask, and get a code. */
async function authorize(): Promise<Authorization> {
  lockZivedovirEntry();
  const tenant = currentTenantCode();
  const start = await authApi.authorizeStart(pageUrl(), tenant);
  const raw = typeof start?.authorize_url === 'string' ? start.authorize_url : '';
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error('授权地址无效');
  }
  if (url.protocol !== 'https:') throw new Error('授权地址无效');
  const q = url.searchParams;
  const code = await requestNativeAuthCode(q.get('client_id') ?? '', q.get('redirect_uri') ?? '', q.get('scope') || DEFAULT_AUTH_SCOPE);
  return { url: url.href, code, tenant };
}

async function exchange(auth: Authorization): Promise<void> {
  await authApi.jssdk(auth.code, auth.tenant);
  restoreReturnHash();
  pageEnv.reload();
}

/**
 * Starts the IM login; a second call while one is pending joins it. Inside the desktop shell
 * there is no IM login: the shell holds the session, so the session ends through the shell
 * instead of sending its window to an outside sign-in page.
 */
export function startLogin(): Promise<void> {
  if (loginInFlight) return loginInFlight;
  loginInFlight = (async () => {
    if (desktopShell()) {
      await endShellSession();
      return;
    }
    const auth = await authorize();
    if (auth.code) {
      await exchange(auth);
      return;
    }
    pageEnv.assignTop(auth.url);
  })().finally(() => {
    loginInFlight = null;
  });
  return loginInFlight;
}

/** Signs out and in again with the account now logged in to the IM client. */
export async function reauthorize(): Promise<void> {
  if (reauthInFlight) return;
  if (desktopShell()) {
    await endShellSession();
    return;
  }
  reauthInFlight = true;
  try {
    await authApi.logout().catch(() => undefined);
    try {
      sessionStorage.removeItem(LOGIN_ATTEMPT_KEY);
    } catch {
      // A spent ticket only means no automatic login.
    }
    const auth = await authorize();
    if (auth.code) {
      try {
        await exchange(auth);
        return;
      } catch {
        // Never leave the user on a signed-out page: the authorisation page follows.
      }
    }
    pageEnv.assignTop(auth.url);
  } catch (error) {
    reauthInFlight = false;
    throw error;
  }
}
