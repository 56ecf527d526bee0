// E-mail accounts. Inside the desktop shell the four calls that create or end a session go
// through the shell, so the page never handles a token.

import { ApiError, type HttpClient } from '../http';
import type { DesktopShell } from '../shell';
import type { AuthMe } from '../types';
import { compact, listOf, seg } from './util';

export const CAPTCHA_REQUIRED = 11513;
export const MERGE_CONFIRM = 11522;

export interface AuthOptions {
  registration_enabled: boolean;
  invite_enabled: boolean;
  mail_ready: boolean;
  product_name?: string;
}

export interface Captcha {
  id: string;
  /** Used directly as an image source. */
  image: string;
}

export interface OrgInvite {
  id: string;
  email: string;
  status: string;
  dept_ext_id: string;
  dept_name: string;
  tenant_id: string;
  tenant_name: string;
  expires_at: string;
  result_note: string;
}

export interface MergePreviewItem {
  name: string;
  path: string;
  folder: boolean;
  size: number;
  trash: boolean;
  updated_at: string;
}

export interface MergePreview {
  email: string;
  count: number;
  used_bytes: number;
  truncated: boolean;
  items: MergePreviewItem[];
  message: string;
}

export interface SendCodeRequest {
  email: string;
  purpose: string;
  captcha_id?: string;
  captcha_answer?: string;
}

export interface RegisterRequest {
  email: string;
  code: string;
  password: string;
  name?: string;
}

export interface PasswordChangeRequest {
  old_password?: string;
  code?: string;
  password: string;
}

type ShellSource = () => DesktopShell | null;

/** Inside the shell a missing member is the bridge's own failure, never a detour to the service. */
function shellCall<K extends 'register' | 'changePassword'>(
  s: DesktopShell,
  name: K,
  arg: Parameters<NonNullable<DesktopShell[K]>>[0],
): Promise<unknown> {
  const method = s[name] as ((value: typeof arg) => Promise<unknown>) | undefined;
  return method ? method.call(s, arg) : Promise.reject(new Error('操作失败'));
}

export function createIdentityApi(http: HttpClient, shell: ShellSource = () => null) {
  return {
    options: (): Promise<AuthOptions> => http.get('/auth/options', undefined, { noAuthRetry: true }),
    captcha: (): Promise<Captcha> => http.get('/auth/captcha', undefined, { noAuthRetry: true }),
    sendCode: (body: SendCodeRequest): Promise<{ sent: boolean }> =>
      http.post(
        '/auth/email/send-code',
        compact({
          email: body.email,
          purpose: body.purpose,
          captcha_id: body.captcha_id,
          captcha_answer: body.captcha_answer,
        }),
        { noAuthRetry: true },
      ),
    register: async (body: RegisterRequest): Promise<unknown> => {
      const s = shell();
      if (s) return shellCall(s, 'register', body);
      return http.post(
        '/auth/email/register',
        compact({ email: body.email, code: body.code, password: body.password, name: body.name }),
        { noAuthRetry: true },
      );
    },
    login: async (email: string, password: string): Promise<unknown> => {
      const s = shell();
      if (s) return s.login(email, password);
      return http.post('/auth/email/login', { email, password }, { noAuthRetry: true });
    },
    resetPassword: (body: { email: string; code: string; password: string }): Promise<{ ok: boolean }> =>
      http.post(
        '/auth/email/reset-password',
        { email: body.email, code: body.code, password: body.password },
        { noAuthRetry: true },
      ),
    bind: (body: { email: string; code: string; password: string; confirm?: boolean }): Promise<{ ok: boolean }> =>
      http.post(
        '/auth/email/bind',
        compact({ email: body.email, code: body.code, password: body.password, confirm: body.confirm }),
      ),
    changePassword: async (body: PasswordChangeRequest): Promise<{ ok: boolean }> => {
      const s = shell();
      if (s) {
        await shellCall(s, 'changePassword', body);
        return { ok: true };
      }
      return http.post(
        '/auth/email/change-password',
        compact({ old_password: body.old_password, code: body.code, password: body.password }),
      );
    },
    verify: (code: string): Promise<{ ok: boolean }> => http.post('/auth/email/verify', { code }),
    setAllowPull: (allow: boolean): Promise<{ allow_pull: boolean }> => http.put('/auth/me', { allow_pull: allow }),
    setName: (name: string): Promise<{ name: string }> => http.put('/auth/me', { name }),
    myInvites: async (): Promise<OrgInvite[]> => listOf(await http.get('/auth/invites')),
    acceptInvite: (id: string): Promise<unknown> => http.post(`/auth/invites/${seg(id)}/accept`, {}),
    rejectInvite: (id: string): Promise<unknown> => http.post(`/auth/invites/${seg(id)}/reject`, {}),
    logout: async (): Promise<unknown> => {
      const s = shell();
      if (s) return s.logout();
      return http.post('/auth/logout', {});
    },
  };
}

export type IdentityApi = ReturnType<typeof createIdentityApi>;

/** The user's id on the IM platform, or "" for a local e-mail account (its ids begin "local:"). */
export function imUserId(me: Pick<AuthMe, 'external_user_id'> | null | undefined): string {
  const external = (me?.external_user_id ?? '').trim();
  return external.startsWith('local:') ? '' : external;
}

/** IM accounts without an e-mail are asked to bind one; local e-mail accounts never are. */
export function needsEmailBind(me: Pick<AuthMe, 'email' | 'external_user_id'> | null | undefined): boolean {
  if (!me) return false;
  if ((me.email ?? '').trim() !== '') return false;
  return imUserId(me) !== '';
}

export function needsCaptcha(error: unknown): boolean {
  return error instanceof ApiError && error.code === CAPTCHA_REQUIRED;
}

function finite(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** What an e-mail binding would bring along, read from the 11522 refusal. */
export function mergePreviewFrom(error: unknown): MergePreview | null {
  if (!(error instanceof ApiError) || error.code !== MERGE_CONFIRM) return null;
  const data = error.data;
  const preview: MergePreview = { email: '', count: 0, used_bytes: 0, truncated: false, items: [], message: error.message };
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return preview;
  const d = data as Record<string, unknown>;
  const rawItems = Array.isArray(d.items) ? d.items : [];
  for (const raw of rawItems) {
    if (typeof raw !== 'object' || raw === null) continue;
    const item = raw as Record<string, unknown>;
    const name = text(item.name);
    if (!name) continue;
    preview.items.push({
      name,
      path: text(item.path) || name,
      folder: item.folder === true,
      size: finite(item.size),
      trash: item.trash === true,
      updated_at: text(item.updated_at),
    });
  }
  const count = finite(d.count);
  preview.count = count !== 0 ? count : preview.items.length;
  preview.email = text(d.email);
  preview.used_bytes = finite(d.used_bytes);
  preview.truncated = d.truncated === true;
  return preview;
}
