// The IM container's script bridge `window.vexil`, defined in every host by /harbex/jsapi.js.
// Where there is no IM client every call fails on the next turn with "VexilJSSDK is unavailable".

export const BRIDGE_UNAVAILABLE = 'VexilJSSDK is unavailable';

export interface VexilError {
  code?: number | string | null;
  message?: string;
  data?: unknown;
}

export interface VexilCall<T = Record<string, unknown>> {
  onSuccess?: (data: T) => void;
  onFail?: (error: VexilError | undefined) => void;
  [key: string]: unknown;
}

export type VexilFn = (options: VexilCall<never>) => unknown;

export interface VexilBridge {
  getAuthCode?: VexilFn;
  chooseDirectory?: VexilFn;
  setNavBarVisible?: VexilFn;
  setMenuItemsVisible?: VexilFn;
  closeApp?: VexilFn;
  downloadFile?: VexilFn;
  openInBrowser?: VexilFn;
  chooseChat?: VexilFn;
  config?: (params: Record<string, unknown>) => void;
  ready?: (handler: (result?: unknown) => void) => void;
  error?: (handler: (error: VexilError) => void) => void;
  [key: string]: unknown;
}

declare global {
  interface Window {
    vexil?: VexilBridge;
  }
}

export function vexil(): VexilBridge | undefined {
  return typeof window !== 'undefined' ? window.vexil : undefined;
}

export function hasBridgeFn(name: keyof VexilBridge): boolean {
  return typeof vexil()?.[name] === 'function';
}

/** Calls one bridge method and settles with its success data or its failure. */
export function callBridge<T>(name: string, params: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const bridge = vexil();
    const fn = bridge?.[name];
    if (typeof fn !== 'function') {
      reject({ code: null, message: `${name} is missing` } satisfies VexilError);
      return;
    }
    try {
      (fn as VexilFn).call(bridge, {
        ...params,
        onSuccess: (data: T) => resolve(data),
        onFail: (error: VexilError | undefined) => reject(error),
      } as VexilCall<never>);
    } catch (error) {
      reject(error);
    }
  });
}

export interface ContainerFailure {
  cancelled: boolean;
  message: string;
}

/**
 * The bridge often returns an empty message, which its script layer turns into "INTERNAL_ERROR";
 * the code is then the useful part.
 */
export function readContainerFailure(error: unknown, fallback: string): ContainerFailure {
  const e = (typeof error === 'object' && error !== null ? error : {}) as VexilError;
  const code = e.code ?? null;
  const message = typeof e.message === 'string' ? e.message.trim() : '';
  if (/cancel|取消|abort/i.test(`${code ?? ''} ${message}`)) return { cancelled: true, message: message || '已取消' };
  if (message && message !== 'INTERNAL_ERROR') return { cancelled: false, message };
  const hasCode = code !== null && code !== '';
  return { cancelled: false, message: hasCode ? `${fallback}（${code}）` : fallback };
}
