// Addresses: moving service addresses onto the page's origin, share links, avatars, opening
// outside the page, and the realtime address.

import { buildUrl } from '../http';
import { API_BASE, apiPath, basePath, currentToken } from './client';
import { pageEnv } from './env';
import { isInImWebview } from './hosts';
import { callBridge, hasBridgeFn, readContainerFailure } from './vexil';

export function isHttpUrl(url: URL): boolean {
  return url.protocol === 'http:' || url.protocol === 'https:';
}

/** Parses an address against the page; null when it cannot be parsed. */
export function absoluteUrl(url: string): URL | null {
  try {
    return new URL(url, location.href);
  } catch {
    return null;
  }
}

/**
 * The service hands out absolute public addresses; a host that relays only its own origin (the
 * desktop shell's gateway, the IM client's macOS shell) cannot reach them, so they move onto the
 * page's origin with the same path, query and fragment.
 */
export function pageResourceUrl(url: string): string {
  const abs = absoluteUrl(url);
  if (!abs || !isHttpUrl(abs)) return url;
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return abs.href;
  return `${location.origin}${abs.pathname}${abs.search}${abs.hash}`;
}

/** `html` = 1 makes the service answer web pages as sandboxed text/html; not part of the signature. */
export function htmlPreviewUrl(address: string): string {
  const abs = new URL(address, location.href);
  abs.searchParams.set('html', '1');
  return abs.href;
}

/** Share links use the fragment route: the static site has no route for /harbex/s/{token}. */
export function publicShareUrl(token: string): string {
  return `${location.origin}${basePath()}/#/s/${encodeURIComponent(token)}`;
}

/**
 * The link to copy for others. In the desktop shell the page runs on 127.0.0.1, so the service's
 * public address is used whenever it gives one.
 */
export function sharePageUrl(share: { url?: string | null; token: string }): string {
  const raw = (share.url ?? '').trim();
  if (raw) {
    try {
      const url = new URL(raw);
      if (isHttpUrl(url)) {
        if (url.hash.includes('/s/')) return raw;
        const path = url.pathname.replace(/\/s\/[^/]*\/*$/, '').replace(/\/+$/, '');
        return `${url.origin}${path}/#/s/${encodeURIComponent(share.token)}`;
      }
    } catch {
      // Falls back to the page's own address.
    }
  }
  return publicShareUrl(share.token);
}

export function resolveAvatar(url: string | null | undefined): string {
  if (!url) return '';
  if (/^https?:\/\//i.test(url)) return url;
  if (url.startsWith('/')) return `${API_BASE.replace(/\/+$/, '')}${url}`;
  return '';
}

export const AVATAR_UPLOAD_FAILED = '头像上传失败';

/** Multipart, so outside HttpClient (which sends JSON only); no time-out and no refresh. */
export async function uploadAvatar(file: Blob): Promise<string> {
  const form = new FormData();
  form.append('file', file);
  const headers: Record<string, string> = { Accept: 'application/json' };
  const token = currentToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  let response: Response;
  try {
    response = await fetch(buildUrl(API_BASE, '/auth/me/avatar'), { method: 'POST', body: form, headers, credentials: 'include' });
  } catch (error) {
    throw new Error(AVATAR_UPLOAD_FAILED, { cause: error });
  }
  let body: { code?: unknown; message?: unknown; data?: { avatar_url?: unknown } } | null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  const avatar = body?.data?.avatar_url;
  if (response.ok && body?.code === 0 && typeof avatar === 'string' && avatar) return avatar;
  throw new Error(typeof body?.message === 'string' && body.message ? body.message : AVATAR_UPLOAD_FAILED);
}

/**
 * Opens an http(s) address outside the page. Inside the IM web view a new window would replace
 * the page with the file, so only the container's browser will do.
 */
export async function openExternalUrl(url: string): Promise<void> {
  const abs = absoluteUrl(url);
  if (!abs || !isHttpUrl(abs)) throw new Error('只能打开 http(s) 地址');
  if (isInImWebview()) {
    if (!hasBridgeFn('openInBrowser')) throw new Error('当前客户端不能打开外部浏览器');
    try {
      await callBridge('openInBrowser', { url: abs.href });
    } catch (error) {
      throw new Error(readContainerFailure(error, '无法打开外部浏览器').message, { cause: error });
    }
    return;
  }
  // The new page gets neither this window nor its address. With these features the browser
  // answers no window, so a blocked one can no longer be told apart from an opened one.
  const opened = pageEnv.open(abs.href, '_blank', 'noopener,noreferrer');
  if (!opened) return;
  try {
    // A browser that ignores the features: cut the opener before the new page's scripts run.
    opened.opener = null;
  } catch {
    // A window that refuses the write has no opener to keep.
  }
}

/** No token goes into the address: it would end up in proxy logs and browser history. */
export function realtimeUrl(): string {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${apiPath()}/ws`;
}
