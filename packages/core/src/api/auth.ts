// Session endpoints; the refresh itself belongs to HttpClient.

import type { HttpClient } from '../http';
import type { AuthLoginStart, AuthMe, JssdkConfig } from '../types';
import { compact } from './util';

function tenantHeader(tenantCode?: string | null): Record<string, string> | undefined {
  return tenantCode ? { 'X-Tenant-Code': tenantCode } : undefined;
}

export class AuthApi {
  constructor(private readonly http: HttpClient) {}

  me(opts?: { quietUnauthorized?: boolean }): Promise<AuthMe> {
    return this.http.get('/auth/me', undefined, { quietUnauthorized: opts?.quietUnauthorized });
  }

  /** The service ends the session; the caller clears local state. */
  logout(): Promise<null> {
    return this.http.post('/auth/logout', {});
  }

  /** Exchanges an IM one-time code; the reply sets the session cookie. */
  jssdk(authCode: string, tenantCode?: string | null): Promise<unknown> {
    return this.http.post('/auth/jssdk', compact({ auth_code: authCode, tenant_code: tenantCode ?? undefined }), {
      noAuthRetry: true,
      headers: tenantHeader(tenantCode),
    });
  }

  jssdkConfig(url: string, jsApiList: string | readonly string[]): Promise<JssdkConfig> {
    const list = typeof jsApiList === 'string' ? jsApiList : jsApiList.join(',');
    return this.http.get('/auth/jssdk-config', { url, jsApiList: list });
  }

  /** The authorisation address as JSON: the IM web view does not follow a local redirect. */
  authorizeStart(redirect: string, tenantCode?: string | null): Promise<AuthLoginStart> {
    return this.http.get(
      '/auth/login',
      { redirect, format: 'json', tenant_code: tenantCode },
      { noAuthRetry: true, headers: tenantHeader(tenantCode) },
    );
  }
}
