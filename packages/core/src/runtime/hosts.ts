// Which host the page runs in, and the address facts the login calls need. Every host-dependent
// decision of the web client goes through these tests.

import { currentUserAgent } from '../device';

const IM_MARKERS = /tinglan|MorValeIM|Zivedovir|Electron/i;
const IM_SHELL_MARKERS = /tinglan|MorValeIM|Zivedovir|dart:io/i;
const MACOS_WORD = /(?<![A-Za-z0-9_])macos(?![A-Za-z0-9_])/i;
const CODE = /^[A-Za-z0-9_-]{1,64}$/;
const UA_CODE = /[A-Za-z][A-Za-z0-9._-]*\(([A-Za-z0-9_-]{1,64})\)/;

/** The IM client's web view. Its app name must be listed, or its users could never sign in. */
export function isInImWebview(ua: string = currentUserAgent()): boolean {
  return IM_MARKERS.test(ua);
}

function currentPlatform(): string {
  return typeof navigator !== 'undefined' ? (navigator.platform ?? '') : '';
}

/**
 * The IM client's macOS shell completes a WebSocket handshake and drops the connection about
 * 40 ms later; the realtime client and the uploads switch to plain HTTP there.
 */
export function shellDropsWebSocket(ua: string = currentUserAgent(), platform: string = currentPlatform()): boolean {
  const im = IM_SHELL_MARKERS.test(ua);
  if (im && MACOS_WORD.test(ua)) return true;
  if (/dart:io/i.test(ua) && /macintosh|mac os x/i.test(ua)) return true;
  const p = platform.toLowerCase();
  return im && p.includes('mac') && !p.includes('win');
}

/** Origin and path, without query and fragment: the return address of a login. */
export function pageUrl(): string {
  return `${location.origin}${location.pathname}`;
}

/** The tenant code for the calls made before a session exists. */
export function currentTenantCode(ua: string = currentUserAgent()): string | undefined {
  const fromQuery = (new URLSearchParams(location.search).get('tenant_code') ?? '').trim();
  if (CODE.test(fromQuery)) return fromQuery;
  return UA_CODE.exec(ua)?.[1];
}

/** The platform's refusal brought back by the login callback; null when there was none. */
export function readAuthError(): string | null {
  return new URLSearchParams(location.search).get('auth_error');
}

/** So that a reload does not show an old failure again. */
export function clearAuthErrorFromUrl(): void {
  const params = new URLSearchParams(location.search);
  if (!params.has('auth_error')) return;
  params.delete('auth_error');
  const qs = params.toString();
  history.replaceState(history.state, '', `${location.pathname}${qs ? `?${qs}` : ''}${location.hash}`);
}
