// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_MISSING, SCRIPT_FAILED, loadOnlyOfficeApi, officeEventText, onlyOfficeApiSrc, releaseOnlyOfficeServiceWorkers } from '../../src';

const PAGE = { protocol: 'http:', origin: 'http://127.0.0.1:17321' };
const scripts = () => [...document.head.querySelectorAll<HTMLScriptElement>('script[data-onlyoffice-api="1"]')];
type Win = typeof globalThis & { DocsAPI?: unknown };

afterEach(() => {
  for (const s of scripts()) s.remove();
  delete (globalThis as Win).DocsAPI;
  vi.unstubAllGlobals();
});

describe('onlyOfficeApiSrc', () => {
  it.each([
    ['https://docs.example/a/b//', PAGE, 'http://127.0.0.1:17321/a/b/web-apps/apps/api/documents/api.js'],
    ['  http://svc/harbex/api/v1/office-proxy/ ', PAGE, 'http://127.0.0.1:17321/harbex/api/v1/office-proxy/web-apps/apps/api/documents/api.js'],
    ['https://docs.example', PAGE, 'http://127.0.0.1:17321/web-apps/apps/api/documents/api.js'],
    // A page that is not served over the web keeps the server's origin.
    ['https://docs.example/ds', { protocol: 'file:', origin: 'null' }, 'https://docs.example/ds/web-apps/apps/api/documents/api.js'],
  ])('%s on %o loads %s', (server, page, src) => {
    expect(onlyOfficeApiSrc(server, page)).toBe(src);
  });

  it.each(['https://docs.example/ds?x=1', 'https://docs.example/ds#top', 'https://user:pw@docs.example/ds', 'ftp://docs.example/ds', 'javascript:alert(1)'])(
    'refuses %s',
    (server) => {
      expect(() => onlyOfficeApiSrc(server, PAGE)).toThrow(SCRIPT_FAILED);
    },
  );

  it('lets an address that does not parse fail with the platform error', () => {
    expect(() => onlyOfficeApiSrc('not an address', PAGE)).toThrow(TypeError);
  });

  it("loads from the desktop shell's document origin, never the page's, when the bridge names one", () => {
    const shell = { login: () => undefined, logout: () => undefined };
    Object.defineProperty(shell, 'documentOrigin', { value: 'http://127.0.0.1:17322' });
    vi.stubGlobal('__HARBEX_SHELL__', shell);
    expect(onlyOfficeApiSrc('http://svc/harbex/api/v1/office-proxy', PAGE)).toBe(
      'http://127.0.0.1:17322/harbex/api/v1/office-proxy/web-apps/apps/api/documents/api.js',
    );
  });

  it.each(['', 'http://127.0.0.1:17322/x', 'javascript:1', 42])('ignores a document origin of %o', (named) => {
    vi.stubGlobal('__HARBEX_SHELL__', { login: () => undefined, logout: () => undefined, documentOrigin: named });
    expect(onlyOfficeApiSrc('http://svc/ds', PAGE)).toBe('http://127.0.0.1:17321/ds/web-apps/apps/api/documents/api.js');
  });
});

describe('loadOnlyOfficeApi', () => {
  const server = `${location.origin}/harbex/api/v1/office-proxy`;
  const settle = async (script: HTMLScriptElement, defines: boolean) => {
    if (defines) (globalThis as Win).DocsAPI = { DocEditor: class {} };
    script.dispatchEvent(new Event('load'));
  };
  // The load starts after the worker release has been awaited.
  const nextScript = async (count: number) => {
    await vi.waitFor(() => expect(scripts()).toHaveLength(count));
    return scripts()[count - 1]!;
  };

  it('shares one pending load per address and answers the API', async () => {
    const first = loadOnlyOfficeApi(server);
    const second = loadOnlyOfficeApi(server);
    const script = await nextScript(1);
    expect(script.src).toBe(`${location.origin}/harbex/api/v1/office-proxy/web-apps/apps/api/documents/api.js`);
    expect(script.async).toBe(true);
    await settle(script, true);
    await expect(first).resolves.toBe((globalThis as Win).DocsAPI);
    await expect(second).resolves.toBe((globalThis as Win).DocsAPI);
    // Loaded: a later use adds nothing.
    await loadOnlyOfficeApi(server);
    expect(scripts()).toHaveLength(1);
  });

  it('fails with the loader texts and loads again on the next attempt', async () => {
    const broken = loadOnlyOfficeApi(server);
    (await nextScript(1)).dispatchEvent(new Event('error'));
    await expect(broken).rejects.toThrow(SCRIPT_FAILED);

    const empty = loadOnlyOfficeApi(server);
    await vi.waitFor(() => expect(scripts()[0]).not.toBe(undefined));
    const again = scripts()[0]!;
    await settle(again, false);
    await expect(empty).rejects.toThrow(API_MISSING);

    const third = loadOnlyOfficeApi(server);
    await vi.waitFor(() => expect(scripts()[0]).not.toBe(again));
    expect(scripts()).toHaveLength(1);
    await settle(scripts()[0]!, true);
    await expect(third).resolves.toBeTruthy();
  });

  it('replaces the script and the API of another address', async () => {
    const one = loadOnlyOfficeApi(server);
    await settle(await nextScript(1), true);
    await one;
    const other = loadOnlyOfficeApi(`${location.origin}/other`);
    await vi.waitFor(() => expect(scripts()[0]!.src).toContain('/other/web-apps/'));
    expect(scripts()).toHaveLength(1);
    expect((globalThis as Win).DocsAPI).toBeUndefined();
    await settle(scripts()[0]!, true);
    await other;
  });
});

describe('releaseOnlyOfficeServiceWorkers', () => {
  const registration = (script: string | null, scope: string) => ({
    active: script === null ? null : { scriptURL: script },
    waiting: null,
    installing: null,
    scope,
    unregister: vi.fn(async () => true),
  });

  it('removes the editor worker anywhere and proxy workers outside the proxy, and leaves the rest', async () => {
    const o = 'http://127.0.0.1:17321';
    const table = {
      editorAtRoot: [registration(`${o}/harbex/api/v1/office-proxy/web-apps/apps/documenteditor/main/document_editor_service_worker.js`, `${o}/`), true],
      editorInsideWithQuery: [registration(`${o}/harbex/api/v1/office-proxy/x/document_editor_service_worker.js?v=7`, `${o}/harbex/api/v1/office-proxy/x/`), true],
      proxyOutside: [registration(`${o}/harbex/api/v1/office-proxy/plugin.js`, `${o}/harbex/`), true],
      proxyInside: [registration(`${o}/harbex/api/v1/office-proxy/plugin.js`, `${o}/harbex/api/v1/office-proxy/web-apps/`), false],
      proxyBadScope: [registration(`${o}/harbex/api/v1/office-proxy/plugin.js`, 'not a scope'), false],
      unrelated: [registration(`${o}/harbex/sw.js`, `${o}/`), false],
      lookalike: [registration(`${o}/document_editor_service_worker.js.bak`, `${o}/`), false],
      noWorker: [registration(null, `${o}/`), false],
    } as const;
    const regs = Object.values(table).map(([r]) => r);
    // One refusal does not stop the others.
    regs[1]!.unregister.mockRejectedValueOnce(new Error('denied'));
    vi.stubGlobal('navigator', { serviceWorker: { getRegistrations: async () => regs } });
    await releaseOnlyOfficeServiceWorkers();
    const removed = Object.fromEntries(Object.entries(table).map(([name, [r]]) => [name, r.unregister.mock.calls.length > 0]));
    expect(removed).toEqual(Object.fromEntries(Object.entries(table).map(([name, [, want]]) => [name, want])));
  });

  it('completes without workers and when the host refuses access', async () => {
    vi.stubGlobal('navigator', {});
    await expect(releaseOnlyOfficeServiceWorkers()).resolves.toBeUndefined();
    vi.stubGlobal('navigator', { serviceWorker: { getRegistrations: () => Promise.reject(new Error('SecurityError')) } });
    await expect(releaseOnlyOfficeServiceWorkers()).resolves.toBeUndefined();
  });
});

describe('officeEventText', () => {
  it.each([
    [{ data: { errorDescription: `a\n\nb\t c${'x'.repeat(300)}` } }, `a b c${'x'.repeat(175)}`],
    [{ data: { errorDescription: '  文档  已损坏 ' } }, '文档 已损坏'],
    [{ data: { errorDescription: 42 } }, ''],
    [{ data: null }, ''],
    [undefined, ''],
  ])('%o gives %s', (event, text) => {
    expect(officeEventText(event)).toBe(text);
  });
});
