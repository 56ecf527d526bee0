// Loading the document server's editor script. The server is reached through the service's
// office proxy: in a browser on the page's own origin, in the desktop shell on the document origin
// the shell names (the gateway's second listener), where the editor's pages can never reach the
// page or its bridge. Every editor and preview of the page shares one load per address.

import { shellDocumentOrigin } from '../shell';

/** The editor as the page uses it: created on an element id, destroyed when the view goes. */
export interface DocEditor {
  destroyEditor?: () => void;
}

export interface DocsApi {
  DocEditor: new (elementId: string, config: Record<string, unknown>) => DocEditor;
}

export const SCRIPT_FAILED = 'preview script failed';
export const API_MISSING = 'preview api missing';

const SCRIPT_PATH = '/web-apps/apps/api/documents/api.js';
const MARK = 'data-onlyoffice-api';
const EDITOR_WORKER = /\/document_editor_service_worker\.js(?:[?#].*)?$/;

type Globals = typeof globalThis & { DocsAPI?: DocsApi };

export function docsAPI(): DocsApi | undefined {
  return (globalThis as Globals).DocsAPI;
}

/** Whether a failure is one of the loader's own (the views word them as "component failed"). */
export function isLoaderFailure(error: unknown): boolean {
  return error instanceof Error && (error.message === SCRIPT_FAILED || error.message === API_MISSING);
}

/**
 * The editor script's address. A server address that does not parse throws the platform's own
 * error; one with credentials, a query, a fragment or a scheme other than http(s) is refused.
 */
export function onlyOfficeApiSrc(
  server: string,
  page: { protocol: string; origin: string } = location,
  documents: string | null = shellDocumentOrigin(),
): string {
  const url = new URL(server.trim().replace(/\/+$/, ''));
  if (!/^https?:$/.test(url.protocol) || url.username || url.password || url.search || url.hash) throw new Error(SCRIPT_FAILED);
  const path = url.pathname.replace(/\/+$/, '') + SCRIPT_PATH;
  // The desktop shell serves the document server on an origin of its own and forwards nothing
  // else: the service's absolute address would leave the gateway and fail.
  if (documents) return documents + path;
  return /^https?:$/.test(page.protocol) ? page.origin + path : url.origin + path;
}

const pending = new Map<string, Promise<DocsApi>>();

export async function loadOnlyOfficeApi(server: string): Promise<DocsApi> {
  await releaseOnlyOfficeServiceWorkers();
  const src = onlyOfficeApiSrc(server);
  const marked = document.head.querySelector<HTMLScriptElement>(`script[${MARK}="1"]`);
  const ready = docsAPI();
  if (marked && marked.src === src && ready) return ready;
  const waiting = pending.get(src);
  if (waiting) return waiting;
  if (marked) {
    marked.remove();
    delete (globalThis as Globals).DocsAPI;
  }
  const load = new Promise<DocsApi>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = true;
    script.setAttribute(MARK, '1');
    script.addEventListener('load', () => {
      const api = docsAPI();
      if (api) resolve(api);
      else reject(new Error(API_MISSING));
    });
    script.addEventListener('error', () => reject(new Error(SCRIPT_FAILED)));
    document.head.appendChild(script);
  });
  pending.set(src, load);
  try {
    return await load;
  } finally {
    // Once settled the marked script answers for a success; a failure is tried again next time.
    if (pending.get(src) === load) pending.delete(src);
  }
}

/**
 * The editor's service worker would claim the whole site it shares with the application (in the
 * desktop shell a spreadsheet load then blanks the page), so it is unregistered, as is any worker
 * of the office proxy whose scope reaches outside the proxy. A worker already controlling this
 * page lets go only when the page is opened again. Never fails.
 */
export async function releaseOnlyOfficeServiceWorkers(): Promise<void> {
  try {
    const container = typeof navigator === 'undefined' ? undefined : navigator.serviceWorker;
    if (!container?.getRegistrations) return;
    const registrations = await container.getRegistrations();
    await Promise.all(
      registrations.map(async (registration) => {
        if (!releasable(registration)) return;
        try {
          await registration.unregister();
        } catch {
          // Editing goes on; the worker is asked again at the next load.
        }
      }),
    );
  } catch {
    // A host that refuses service-worker access has no worker to release.
  }
}

function releasable(registration: ServiceWorkerRegistration): boolean {
  const worker = registration.active ?? registration.waiting ?? registration.installing;
  const script = worker?.scriptURL ?? '';
  const editors = EDITOR_WORKER.test(pathAndRest(script));
  const fromProxy = editors || script.includes('/office-proxy/');
  return editors || (fromProxy && !scopeInsideProxy(registration.scope));
}

function pathAndRest(address: string): string {
  try {
    const url = new URL(address);
    return url.pathname + url.search + url.hash;
  } catch {
    return address;
  }
}

function scopeInsideProxy(scope: string): boolean {
  try {
    return new URL(scope).pathname.includes('/api/v1/office-proxy/');
  } catch {
    return true;
  }
}
