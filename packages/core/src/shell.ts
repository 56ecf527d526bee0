// The page's side of the desktop shell's bridge: detection, the typed methods and records, the
// DOM events, and files picked in the shell read in ranges through the local gateway.

import { NetworkError } from './http';
import { cleanUploadPath, type UploadPick } from './uploadPath';

export interface ShellEntry {
  /** The handle for reading the file through the gateway; empty for folders. */
  token: string;
  name: string;
  size: number;
  /** Milliseconds since the epoch, 0 when unknown. */
  modified: number;
  /** Relative path inside what was picked or dropped, "/"-separated. */
  path: string;
  directory: boolean;
}

export interface LocalCapabilities {
  can_mount: boolean;
}

export interface MountStatus {
  can_mount: boolean;
  connected: boolean;
  platform: string;
  root_path: string;
  cache_used: number;
  cache_limit: number;
  blockers: string[];
  notice?: string;
  paused?: boolean;
}

export interface ExplorerUpload {
  parent_id?: string;
  parent_name?: string;
  parentId?: string;
  parentName?: string;
  relative?: string;
  entries: ShellEntry[];
  sources?: string[];
  overwrite?: boolean;
  choose?: boolean;
}

export interface SyncConflict {
  id: string;
  parent: string;
  originalName: string;
  copyName: string;
  nodeId: string;
}

export interface UpdateCheck {
  current: string;
  version: string;
  build?: number;
  notes: string;
  force?: boolean;
  available: boolean;
}

export interface UpdateProgress {
  phase: string;
  received?: number;
  total?: number;
  message?: string;
}

export interface ExplorerShellSettings {
  sidebar: boolean;
  drives: boolean;
  menu: boolean;
}

export interface ShellRegister {
  email: string;
  code: string;
  password: string;
  name?: string;
}

export interface ShellPasswordChange {
  old_password?: string;
  code?: string;
  password: string;
}

export interface ShellNavRequest {
  cmd: string;
  node_id?: string;
  nodeId?: string;
}

export interface ShellCommandDetail {
  cmd: string;
  parentId?: string;
  parentName?: string;
  message?: string;
}

export type ConflictChoice = 'keep_local' | 'keep_remote' | 'keep_both';
export type WindowAction = 'minimize' | 'toggle-maximize' | 'close';
export type CloseAction = 'minimize' | 'quit';

/**
 * The injected bridge. Only `login` and `logout` are certain; a caller checks every other member
 * before use and does not offer a feature whose member is missing.
 */
export interface DesktopShell {
  login(email: string, password: string): Promise<unknown>;
  logout(): Promise<unknown>;
  register?(body: ShellRegister): Promise<unknown>;
  changePassword?(body: ShellPasswordChange): Promise<unknown>;
  /** `signed_in`: the keyring, locked at start, answered now and gave back the session it kept. */
  savedLogin?(): Promise<{ email: string; password: string; signed_in?: boolean }>;
  rememberLogin?(email: string, password: string): Promise<unknown>;
  pickFiles?(): Promise<ShellEntry[]>;
  pickFolder?(): Promise<ShellEntry[]>;
  localCapabilities?(): Promise<LocalCapabilities>;
  consumeDrop?(): Promise<ShellEntry[]>;
  readClipboard?(): Promise<string>;
  mountStatus?(): Promise<MountStatus>;
  openInExplorer?(): Promise<unknown>;
  show?(): Promise<unknown>;
  refreshSync?(): Promise<unknown>;
  setSyncPaused?(paused: boolean): Promise<unknown>;
  takeExplorerUpload?(): Promise<ExplorerUpload | null>;
  ackExplorerUpload?(paths: string[]): Promise<unknown>;
  listConflicts?(): Promise<SyncConflict[]>;
  resolveConflict?(id: string, action: ConflictChoice): Promise<unknown>;
  windowAction?(action: WindowAction): Promise<unknown>;
  closeAction?(): Promise<CloseAction>;
  setCloseAction?(action: CloseAction): Promise<unknown>;
  autostart?(): Promise<boolean>;
  setAutostart?(enabled: boolean): Promise<unknown>;
  explorerShell?(): Promise<ExplorerShellSettings>;
  setExplorerShell?(sidebar: boolean, drives: boolean, menu: boolean): Promise<unknown>;
  notify?(body: string): Promise<unknown>;
  takeNav?(): Promise<ShellNavRequest | null>;
  setProductName?(name: string): Promise<unknown>;
  appVersion?(): Promise<string>;
  rememberTenant?(tenantId: string): Promise<unknown>;
  checkUpdate?(): Promise<UpdateCheck>;
  installUpdate?(): Promise<string>;
}

declare global {
  interface Window {
    __HARBEX_SHELL__?: unknown;
  }
}

/** The bridge when the page runs inside the desktop shell, else null. Ask anew at each use. */
export function desktopShell(): DesktopShell | null {
  if (typeof window === 'undefined') return null;
  const candidate = window.__HARBEX_SHELL__ as Partial<DesktopShell> | null | undefined;
  if (!candidate || typeof candidate.login !== 'function' || typeof candidate.logout !== 'function') return null;
  return candidate as DesktopShell;
}

/** The desktop shell's document origin ("http://127.0.0.2:17322"), or null outside the shell. */
export function shellDocumentOrigin(): string | null {
  const named = (desktopShell() as { documentOrigin?: unknown } | null)?.documentOrigin;
  if (typeof named !== 'string' || !named) return null;
  try {
    const url = new URL(named);
    return /^https?:$/.test(url.protocol) && url.origin === named ? named : null;
  } catch {
    return null;
  }
}

/** DOM events on `window`: the bridge's, and the page's own session end. */
export const SHELL_EVENT = {
  DRAG: 'harbex-shell-drag',
  DROP: 'harbex-shell-drop',
  COMMAND: 'harbex-shell-command',
  EXPLORER_UPLOAD: 'harbex-explorer-upload',
  NAV: 'harbex-shell-nav',
  UPDATE_PROGRESS: 'harbex-update-progress',
  CLOSE_PROMPT: 'harbex-close-prompt',
  /** The shell is about to end its process: held close steps run now (closeSteps). */
  BEFORE_QUIT: 'harbex-before-quit',
  SESSION_END: 'harbex-shell-session-end',
} as const;

export const SHELL_SESSION_END = SHELL_EVENT.SESSION_END;

/** The shell sends the camel-case pair; the snake-case one wins when it is there. */
export function explorerUploadTarget(upload: ExplorerUpload): { parentId: string; parentName: string } {
  return {
    parentId: upload.parent_id || upload.parentId || '',
    parentName: upload.parent_name || upload.parentName || '',
  };
}

export function navRequestNodeId(request: ShellNavRequest | null | undefined): string | undefined {
  return request?.node_id ?? request?.nodeId;
}

/** "1.2.0（7）", the version alone without a positive build, empty for a blank version. */
export function formatRelease(version: string | null | undefined, build?: number | null): string {
  const v = (version ?? '').trim();
  if (!v) return '';
  if (typeof build !== 'number' || !(build > 0)) return v;
  return `${v}（${build}）`;
}

export const SHELL_FILE_PATH = '/harbex/shell/file';
export const LOCAL_READ_FAILED = '读取本地文件失败';
/** One ranged read when streaming; the gateway serves at most 16 MiB per read. */
const STREAM_CHUNK = 8 * 1024 * 1024;

function clampIndex(index: number | undefined, size: number, fallback: number): number {
  if (index === undefined || Number.isNaN(index)) return fallback;
  const i = Math.trunc(index);
  return i < 0 ? Math.max(0, size + i) : Math.min(i, size);
}

function gatewayFileUrl(token: string): string {
  const path = `${SHELL_FILE_PATH}?token=${encodeURIComponent(token)}`;
  return typeof location !== 'undefined' && location.origin && location.origin !== 'null'
    ? new URL(path, location.origin).href
    : path;
}

async function readRange(token: string, from: number, to: number): Promise<ArrayBuffer> {
  if (to <= from) return new ArrayBuffer(0);
  let response: Response;
  try {
    response = await fetch(gatewayFileUrl(token), { headers: { Range: `bytes=${from}-${to - 1}` } });
  } catch {
    // The request never reached the gateway (a dropped connection, the gateway restarting): the
    // file itself is fine, so this is a send failure the upload may retry, not a bad file.
    throw new NetworkError();
  }
  if (!response.ok) throw new Error(LOCAL_READ_FAILED);
  const body = await exactBody(response, to - from).catch(() => null);
  // A short read means the file changed on disk since it was picked; hashing or uploading it
  // would silently store other bytes than the ones announced.
  if (!body) throw new Error(LOCAL_READ_FAILED);
  return body;
}

/**
 * The reply's body when it is exactly `size` bytes, else null. The web view hands a reply over
 * in few pieces, almost always one, which is the body as it is; several are joined into one
 * buffer of that size, which is several times faster in the web view than arrayBuffer().
 */
async function exactBody(response: Response, size: number): Promise<ArrayBuffer | null> {
  if (!response.body) {
    const whole = await response.arrayBuffer();
    return whole.byteLength === size ? whole : null;
  }
  const reader = response.body.getReader();
  const pieces: Uint8Array[] = [];
  let filled = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (filled + value.byteLength > size) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    if (value.byteLength > 0) pieces.push(value);
    filled += value.byteLength;
  }
  if (filled !== size) return null;
  if (pieces.length === 1) {
    const [only] = pieces;
    const own = only.byteOffset === 0 && only.byteLength === only.buffer.byteLength;
    return own ? (only.buffer as ArrayBuffer) : only.slice().buffer;
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.byteLength;
  }
  return out.buffer;
}

function rangeStream(token: string, from: number, to: number): ReadableStream<Uint8Array> {
  let at = from;
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (at >= to) {
        controller.close();
        return;
      }
      const end = Math.min(to, at + STREAM_CHUNK);
      controller.enqueue(new Uint8Array(await readRange(token, at, end)));
      at = end;
    },
  });
}

/**
 * The byte range [from, to) of a picked file. Slicing copies nothing and sends nothing; each read
 * is one ranged request to the gateway, so a file is never held in the page whole. Native APIs
 * that read a Blob directly see no bytes: always read through `arrayBuffer`.
 */
export class ShellSlice extends Blob {
  readonly token: string;
  readonly from: number;
  readonly to: number;

  constructor(token: string, from: number, to: number, type: string = '') {
    super([], { type });
    this.token = token;
    this.from = Math.max(0, from);
    this.to = Math.max(this.from, to);
    Object.defineProperty(this, 'size', { value: this.to - this.from, enumerable: true });
  }

  override slice(start?: number, end?: number, contentType?: string): ShellSlice {
    const size = this.to - this.from;
    const s = clampIndex(start, size, 0);
    const e = Math.max(s, clampIndex(end, size, size));
    return new ShellSlice(this.token, this.from + s, this.from + e, contentType ?? '');
  }

  override arrayBuffer(): Promise<ArrayBuffer> {
    return readRange(this.token, this.from, this.to);
  }

  override async text(): Promise<string> {
    return new TextDecoder().decode(await this.arrayBuffer());
  }

  override stream(): ReadableStream<Uint8Array<ArrayBuffer>> {
    return rangeStream(this.token, this.from, this.to) as ReadableStream<Uint8Array<ArrayBuffer>>;
  }
}

/** A picked file as a browser file, for the upload code; its bytes are read like a ShellSlice's. */
export class ShellFile extends File {
  private readonly range: ShellSlice;

  constructor(entry: Pick<ShellEntry, 'token' | 'name' | 'size' | 'modified'>) {
    super([], entry.name, { lastModified: entry.modified || 0 });
    this.range = new ShellSlice(entry.token, 0, entry.size);
    Object.defineProperty(this, 'size', { value: this.range.size, enumerable: true });
  }

  get token(): string {
    return this.range.token;
  }

  override slice(start?: number, end?: number, contentType?: string): ShellSlice {
    return this.range.slice(start, end, contentType);
  }

  override arrayBuffer(): Promise<ArrayBuffer> {
    return this.range.arrayBuffer();
  }

  override text(): Promise<string> {
    return this.range.text();
  }

  override stream(): ReadableStream<Uint8Array<ArrayBuffer>> {
    return this.range.stream();
  }
}

export function shellBackedFile(entry: Pick<ShellEntry, 'token' | 'name' | 'size' | 'modified'>): File {
  return new ShellFile(entry);
}

/** Shell entries as upload picks; a path that does not clean is dropped. */
export function picksFromShell(entries: readonly ShellEntry[]): UploadPick[] {
  const picks: UploadPick[] = [];
  for (const entry of entries) {
    const path = cleanUploadPath(entry.path ?? '');
    if (!path) continue;
    if (entry.directory || !entry.token) picks.push({ file: null, path });
    else picks.push({ file: shellBackedFile(entry), path });
  }
  return picks;
}
