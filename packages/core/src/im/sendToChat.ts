// Choosing chats in the IM client and reading what was chosen. The IM client opens its chat
// chooser only for a page whose address the service has signed, so the bridge is configured
// first and configured again once when the client reports the configuration missing or expired.

import { authApi } from '../runtime/client';
import { isInImWebview } from '../runtime/hosts';
import { vexil, type VexilError } from '../runtime/vexil';
import type { JssdkConfig } from '../types';

export const GROUP_CHAT_TYPE = 2;
export const MAX_EACH = 20;
export const CANCEL_CODE = -2;
export const CONFIG_TIMEOUT_MS = 5000;
export const CONFIG_EXPIRE_BUFFER_MS = 15000;
export const PROTECTED_JS_APIS = ['chooseChat'] as const;

export interface ChatPick {
  users: string[];
  groups: string[];
  /** Picked entries that were not usable (unknown, repeated, beyond 20); they count as failures. */
  skipped: number;
}

export class ChooseChatCancel extends Error {
  constructor() {
    super('已取消选择');
    this.name = 'ChooseChatCancel';
  }
}

/** An error with the bridge's code kept, for the caller's own texts. */
export class ChatBridgeError extends Error {
  constructor(
    message: string,
    readonly code: unknown = null,
  ) {
    super(message);
    this.name = 'ChatBridgeError';
  }
}

export type JsSdkSigner = (url: string, jsApiList: string) => Promise<JssdkConfig>;

const defaultSigner: JsSdkSigner = (url, list) => authApi.jssdkConfig(url, list);

declare global {
  interface Window {
    __VEXIL_ENTRY_URL__?: string;
  }
}

interface ConfigState {
  configured: boolean;
  url: string;
  expiresAt: number;
  generation: number;
  inflight: { url: string; promise: Promise<void> } | null;
}

const state: ConfigState = { configured: false, url: '', expiresAt: 0, generation: 0, inflight: null };

/** Forgets the configuration, as after the IM client reported it missing. */
export function resetJsSdkConfig(): void {
  state.configured = false;
  state.url = '';
  state.expiresAt = 0;
  state.inflight = null;
}

export function canSendToChat(): boolean {
  return isInImWebview() && typeof vexil()?.chooseChat === 'function';
}

export function isChooseChatCancel(error: unknown): boolean {
  if (error instanceof ChooseChatCancel) return true;
  const code = (error as { code?: unknown } | null)?.code;
  return code !== null && code !== undefined && code !== '' && Number(code) === CANCEL_CODE;
}

function pageAddress(): string {
  const entry = typeof window !== 'undefined' ? window.__VEXIL_ENTRY_URL__ : undefined;
  const raw = entry || (typeof location !== 'undefined' ? location.href : '');
  const hash = raw.indexOf('#');
  return hash < 0 ? raw : raw.slice(0, hash);
}

const CONFIG_MARKS = ['NOT_CONFIGURED', 'CONFIG_EXPIRED', 'CONFIG_REQUIRED', 'JSAPI_NOT_CONFIGURED'];

function isConfigError(error: unknown): boolean {
  const e = (error ?? {}) as { code?: unknown; message?: unknown };
  if (e.code !== null && e.code !== undefined && e.code !== '' && Number(e.code) === -5) return true;
  // The shim turns an empty message into "INTERNAL_ERROR", so the code's text is read as well.
  const texts = [typeof e.message === 'string' ? e.message : '', e.code === null || e.code === undefined ? '' : String(e.code)];
  return texts.some((text) => CONFIG_MARKS.some((mark) => text.includes(mark)));
}

/** An expiry in milliseconds; 0 when none was given. Below 10^12 the value counts as seconds. */
function readExpiry(result: unknown): number {
  const r = (result ?? {}) as { expiresAt?: unknown; expires_at?: unknown };
  const value = Number(r.expiresAt ?? r.expires_at);
  if (!value || Number.isNaN(value)) return 0;
  return value < 1e12 ? value * 1000 : value;
}

async function applyConfig(generation: number, url: string, sign: JsSdkSigner): Promise<void> {
  const bridge = vexil();
  if (typeof bridge?.config !== 'function') throw new ChatBridgeError('当前环境不能初始化会话选择');
  const reply = await sign(url, PROTECTED_JS_APIS.join(','));
  if (generation !== state.generation) return;
  const now = pageAddress();
  if (now !== url) {
    state.url = now;
    return applyConfig(generation, now, sign);
  }
  const timestamp = Number(reply?.timestamp);
  const nonce = reply?.nonceStr === undefined || reply?.nonceStr === null ? '' : String(reply.nonceStr);
  const jsApiList = Array.isArray(reply?.jsApiList) && reply.jsApiList.length ? reply.jsApiList : [...PROTECTED_JS_APIS];
  if (!reply?.appKey || !timestamp || !nonce || !reply.signature || !reply.url) throw new ChatBridgeError('会话选择配置不完整');
  const params = {
    appKey: reply.appKey,
    timestamp,
    timeStamp: timestamp,
    nonce,
    nonceStr: nonce,
    signature: reply.signature,
    url: reply.url,
    jsApiList,
  };
  await new Promise<void>((resolve, reject) => {
    let decided = false;
    const decide = (fn: () => void) => {
      if (decided || generation !== state.generation) return;
      decided = true;
      clearTimeout(timer);
      fn();
    };
    const timer = setTimeout(() => decide(() => reject(new ChatBridgeError('会话选择初始化超时'))), CONFIG_TIMEOUT_MS);
    // config() first: it drops the ready result an earlier configuration left behind.
    bridge.config!(params);
    bridge.ready?.((result) =>
      decide(() => {
        state.expiresAt = readExpiry(result);
        state.url = reply.url;
        resolve();
      }),
    );
    bridge.error?.((error: VexilError) => decide(() => reject(new ChatBridgeError(error?.message || '会话选择未授权', error?.code ?? null))));
  });
}

export async function ensureJsSdkConfig(force = false, sign: JsSdkSigner = defaultSigner): Promise<void> {
  const url = pageAddress();
  if (!force) {
    const fresh = !state.expiresAt || Date.now() < state.expiresAt - CONFIG_EXPIRE_BUFFER_MS;
    if (state.configured && state.url === url && fresh) return;
    if (state.inflight && state.inflight.url === url) return state.inflight.promise;
  }
  state.generation += 1;
  const generation = state.generation;
  state.url = url;
  const promise = applyConfig(generation, url, sign).then(
    () => {
      if (generation === state.generation) state.configured = true;
    },
    (error: unknown) => {
      if (generation === state.generation) state.configured = false;
      throw error;
    },
  );
  const settled = () => {
    if (generation === state.generation) state.inflight = null;
  };
  state.inflight = { url, promise };
  promise.then(settled, settled);
  return promise;
}

function invokeChooseChat(): Promise<ChatPick> {
  const bridge = vexil();
  if (typeof bridge?.chooseChat !== 'function') return Promise.reject(new ChatBridgeError('当前环境不能选择会话'));
  return new Promise<ChatPick>((resolve, reject) => {
    bridge.chooseChat!({
      onSuccess: (data: unknown) => resolve(extractChatRecipients(data)),
      onFail: (error: VexilError | undefined) => {
        if (isChooseChatCancel(error)) reject(new ChooseChatCancel());
        else reject(new ChatBridgeError(error?.message || '选择会话失败', error?.code ?? null));
      },
    } as never);
  });
}

export async function chooseChatRecipients(sign: JsSdkSigner = defaultSigner): Promise<ChatPick> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await ensureJsSdkConfig(attempt > 1, sign);
      return await invokeChooseChat();
    } catch (error) {
      if (attempt > 1 || !isConfigError(error)) throw error;
      resetJsSdkConfig();
    }
  }
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

interface Candidate {
  value: unknown;
  fromGroups: boolean;
}

function candidatesOf(result: unknown, depth = 0): Candidate[] {
  if (result === null || result === undefined) return [];
  if (Array.isArray(result)) return result.map((value) => ({ value, fromGroups: false }));
  if (!isObj(result)) return [];
  for (const key of ['sessions', 'chats', 'conversations', 'list']) {
    const list = result[key];
    if (Array.isArray(list)) return list.map((value) => ({ value, fromGroups: false }));
  }
  const users = Array.isArray(result.users) ? result.users.map((value) => ({ value, fromGroups: false })) : [];
  const groups = Array.isArray(result.groups) ? result.groups.map((value) => ({ value, fromGroups: true })) : [];
  const found = [...users, ...groups];
  if (found.length === 0 && isObj(result.data) && depth < 4) return candidatesOf(result.data, depth + 1);
  return found;
}

const firstId = (o: Record<string, unknown>, keys: string[]): string => {
  for (const key of keys) {
    const v = o[key];
    if (v !== undefined && v !== null && String(v).trim() !== '') return String(v).trim();
  }
  return '';
};

export function extractChatRecipients(result: unknown): ChatPick {
  const pick: ChatPick = { users: [], groups: [], skipped: 0 };
  const add = (list: string[], id: string) => {
    if (!/^[0-9]+$/.test(id) || list.includes(id) || list.length >= MAX_EACH) pick.skipped += 1;
    else list.push(id);
  };
  for (const { value, fromGroups } of candidatesOf(result)) {
    if (value === null || value === undefined) continue;
    if (typeof value === 'string' || typeof value === 'number') {
      add(fromGroups ? pick.groups : pick.users, String(value).trim());
      continue;
    }
    if (!isObj(value)) {
      pick.skipped += 1;
      continue;
    }
    const rawType = value.type ?? value.sessionType;
    const type = rawType === undefined || rawType === null || rawType === '' ? null : Number(rawType);
    const group = type === GROUP_CHAT_TYPE || (type === null && fromGroups);
    if (group) add(pick.groups, firstId(value, ['sessionId', 'groupId', 'id']));
    else add(pick.users, firstId(value, ['userId', 'uid', 'id', 'sessionId']));
  }
  return pick;
}
