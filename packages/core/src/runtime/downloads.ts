// Starting downloads the way each host needs. A download is never fetched into memory: the
// signed address answers as an attachment and the browser (or the IM client) saves it.

import { messageOf } from '../http';
import { desktopShell } from '../shell';
import { apiPath, downloadApi, nodeApi } from './client';
import { isInImWebview } from './hosts';
import { absoluteUrl, isHttpUrl, pageResourceUrl } from './links';
import { callBridge, hasBridgeFn, readContainerFailure } from './vexil';

export class DownloadCancelledError extends Error {
  override readonly name = 'DownloadCancelledError';
  constructor() {
    super('已取消');
  }
}

export function isDownloadCancelled(error: unknown): boolean {
  return error instanceof DownloadCancelledError;
}

export const NOT_HTTP_DOWNLOAD = '下载地址不是 http(s)，客户端无法下载';

/** The transfer list of the IM client's native downloads; the interface installs its own. */
export interface NativeDownloadTracker {
  begin(name: string): string;
  progress(id: string, received: number, total: number): void;
  finish(id: string): void;
  fail(id: string, error: string): void;
  remove(id: string): void;
}

let nativeSeq = 0;
const untracked: NativeDownloadTracker = {
  begin: () => `dl-${Date.now()}-${++nativeSeq}`,
  progress: () => undefined,
  finish: () => undefined,
  fail: () => undefined,
  remove: () => undefined,
};
let tracker: NativeDownloadTracker = untracked;

export function setNativeDownloadTracker(next: NativeDownloadTracker | null): void {
  tracker = next ?? untracked;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function decodeSegment(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

/**
 * The address for hosts that cannot follow the download redirect or carry the page's cookie.
 * An address with `sig` is already signed.
 */
export async function resolveSignedUrl(url: string): Promise<string> {
  const abs = absoluteUrl(url);
  if (!abs) throw new Error('无法获取不依赖登录态的下载地址');
  if (abs.searchParams.has('sig')) return abs.href;
  const base = escapeRegExp(apiPath());
  const path = abs.pathname.replace(/\/+$/, '');
  const plain = new RegExp(`^${base}/download/([^/]+)$`).exec(path);
  const version = new RegExp(`^${base}/nodes/([^/]+)/versions/(\\d+)/download$`).exec(path);
  const id = decodeSegment((plain ?? version)?.[1] ?? '');
  if (!id) throw new Error('无法获取不依赖登录态的下载地址');
  let data: { url?: string } | null | undefined;
  try {
    data = plain ? await downloadApi.signedUrl(id) : await nodeApi.versionSignedUrl(id, Number(version![2]));
  } catch (error) {
    // An older service without the url=1 form redirects, and the client reads the file as JSON.
    if (messageOf(error).includes('非预期内容')) {
      throw new Error('服务端还没有返回签名直链，请先更新并部署后端', { cause: error });
    }
    throw error;
  }
  if (!data?.url) throw new Error('没有拿到下载地址');
  return new URL(data.url, location.href).href;
}

export function canChooseDownloadDirectory(): boolean {
  return isInImWebview() && hasBridgeFn('downloadFile') && hasBridgeFn('chooseDirectory');
}

/** The chosen path goes to the download exactly as returned, never assembled by the page. */
export async function chooseDownloadDirectory(): Promise<string> {
  if (!hasBridgeFn('chooseDirectory')) throw new Error('当前客户端不支持选择下载目录');
  let data: { directoryPath?: unknown } | undefined;
  try {
    data = await callBridge('chooseDirectory');
  } catch (error) {
    const failure = readContainerFailure(error, '选择目录失败');
    if (failure.cancelled) throw new DownloadCancelledError();
    throw new Error(failure.message, { cause: error });
  }
  const path = typeof data?.directoryPath === 'string' ? data.directoryPath.trim() : '';
  if (!path) throw new Error('未返回下载目录');
  return path;
}

/** A file name for the IM client's downloader: never a path, never "." or "..". */
function nativeFileName(given: string | undefined, address: URL): string {
  const safe = (name: string) => {
    const flat = name.trim().replace(/[\\/]/g, '_');
    return flat === '.' || flat === '..' ? '' : flat;
  };
  const fromGiven = safe(given ?? '');
  if (fromGiven) return fromGiven;
  const last = address.pathname.split('/').filter(Boolean).pop() ?? '';
  return safe(decodeSegment(last) ?? last) || 'download';
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

async function nativeDownload(address: string, directoryPath: string, fileName: string): Promise<void> {
  if (!hasBridgeFn('downloadFile')) throw new Error('当前客户端不支持 downloadFile');
  const id = tracker.begin(fileName);
  try {
    await callBridge('downloadFile', {
      url: address,
      directoryPath,
      fileName,
      headers: {},
      onProgress: (p: { receivedBytes?: unknown; totalBytes?: unknown } | undefined) =>
        tracker.progress(id, numberOr(p?.receivedBytes, 0), numberOr(p?.totalBytes, -1)),
    });
  } catch (error) {
    const failure = readContainerFailure(error, '下载失败');
    if (failure.cancelled) {
      tracker.remove(id);
      throw new DownloadCancelledError();
    }
    tracker.fail(id, failure.message);
    throw new Error(failure.message, { cause: error });
  }
  tracker.finish(id);
}

function clickDownloadLink(href: string, filename?: string): void {
  const link = document.createElement('a');
  link.href = href;
  link.rel = 'noopener';
  if (filename) link.download = filename;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function httpOnly(url: string): URL {
  const abs = absoluteUrl(url);
  if (!abs || !isHttpUrl(abs)) throw new Error(NOT_HTTP_DOWNLOAD);
  return abs;
}

async function runDownload(url: string, filename?: string, directoryPath?: string): Promise<void> {
  const abs = httpOnly(url);
  if (canChooseDownloadDirectory()) {
    const signed = httpOnly(await resolveSignedUrl(abs.href));
    const folder = directoryPath?.trim() || (await chooseDownloadDirectory());
    await nativeDownload(signed.href, folder, nativeFileName(filename, signed));
    return;
  }
  // The shell's web view cannot follow the redirect to the public signed address.
  const target = desktopShell() ? httpOnly(pageResourceUrl(await resolveSignedUrl(abs.href))) : abs;
  clickDownloadLink(target.href, filename);
}

/**
 * Starts a download. Only http(s) addresses are accepted, whatever the service sent. The promise
 * is also caught here, so callers that do not wait see no unhandled failure.
 */
export function triggerDownload(url: string, filename?: string, directoryPath?: string): Promise<void> {
  const started = runDownload(url, filename, directoryPath);
  started.catch(() => undefined);
  return started;
}
