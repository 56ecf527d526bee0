// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_MISSING, HOST_READY_MS, OfficeStage, hostParentOrigin, officeHostUrl, runOfficeHost } from '../../src';

const DOCS = 'http://127.0.0.2:17322';
const APP = 'http://127.0.0.1:17321';
const session = { document_server: 'http://svc/harbex/api/v1/office-proxy', config: { document: { key: 'k' } }, token: 'ds.t' };
const scripts = () => document.querySelectorAll('script[data-onlyoffice-api]');
type Win = typeof globalThis & { DocsAPI?: unknown };

afterEach(() => {
  document.body.replaceChildren();
  for (const s of scripts()) s.remove();
  delete (globalThis as Win).DocsAPI;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// A stage in the desktop shell: its editor goes into a frame of the editor page.
function framedStage(onEscape = vi.fn()) {
  const el = document.body.appendChild(document.createElement('div'));
  const stage = new OfficeStage(el, 'oe1', '正在打开…', { documents: DOCS, onEscape });
  const events = { onRequestClose: vi.fn(), onError: vi.fn(), onDocumentStateChange: vi.fn() };
  const opened = stage.open(session, events);
  const frame = el.querySelector('iframe')!;
  const posted = vi.spyOn(frame.contentWindow!, 'postMessage').mockImplementation(() => undefined);
  const from = (data: unknown, origin = DOCS, source: MessageEventSource | null = frame.contentWindow) =>
    window.dispatchEvent(new MessageEvent('message', { data: { harbexOffice: 1, ...(data as object) }, origin, source }));
  return { el, stage, events, opened, frame, posted, from, onEscape };
}

describe('the editor in the editor page', () => {
  it("puts no script into the page's document and frames the editor page with the page's origin", () => {
    const { frame, el } = framedStage();
    expect(scripts()).toHaveLength(0);
    expect(frame.src).toBe(officeHostUrl(DOCS, location.origin));
    expect(frame.src).toBe(`${DOCS}/harbex/office-host.html?app=${encodeURIComponent(location.origin)}`);
    expect([frame.id, frame.tabIndex, el.children.length]).toEqual(['oe1', 0, 1]);
    // Its scripts keep their own origin and forms, dialogs and downloads, but cannot move the window or open one.
    const sandbox = (frame.getAttribute('sandbox') ?? '').split(' ');
    expect(sandbox.sort()).toEqual(['allow-downloads', 'allow-forms', 'allow-modals', 'allow-same-origin', 'allow-scripts']);
  });

  it('hands the session over once, to the document origin only, when the page says it listens', async () => {
    const { posted, from, opened } = framedStage();
    from({ type: 'ready' });
    from({ type: 'ready' });
    expect(posted).toHaveBeenCalledTimes(1);
    expect(posted).toHaveBeenCalledWith(
      {
        harbexOffice: 1,
        type: 'open',
        server: session.document_server,
        config: session.config,
        token: 'ds.t',
        events: ['onRequestClose', 'onError', 'onDocumentStateChange'],
        chrome: 'wide',
        waiting: '正在打开…',
      },
      DOCS,
    );
    from({ type: 'opened' });
    await expect(opened).resolves.toBeUndefined();
  });

  it.each([
    ['another origin', APP, 'frame'],
    ['another window of the document origin', DOCS, 'window'],
  ])('reads nothing from %s', (_, origin, source) => {
    const { posted, from, frame, events, onEscape } = framedStage();
    const sender = source === 'frame' ? frame.contentWindow : window;
    for (const data of [{ type: 'ready' }, { type: 'event', name: 'onRequestClose' }, { type: 'escape' }]) from(data, origin, sender);
    expect([posted.mock.calls.length, events.onRequestClose.mock.calls.length, onEscape.mock.calls.length]).toEqual([0, 0, 0]);
  });

  it("hands out the editor's events with their data, and Escape, until destroyed", () => {
    const { from, events, onEscape, stage, el } = framedStage();
    from({ type: 'event', name: 'onDocumentStateChange', data: true });
    from({ type: 'event', name: 'onRequestClose' });
    from({ type: 'event', name: 'onError', data: { errorDescription: '坏了' } });
    from({ type: 'event', name: 'constructor' });
    from({ type: 'escape' });
    expect(events.onDocumentStateChange).toHaveBeenCalledWith({ data: true });
    expect(events.onRequestClose).toHaveBeenCalledWith();
    expect(events.onError).toHaveBeenCalledWith({ data: { errorDescription: '坏了' } });
    expect(onEscape).toHaveBeenCalledTimes(1);
    stage.end();
    from({ type: 'escape' });
    expect(onEscape).toHaveBeenCalledTimes(1);
    stage.destroy();
    from({ type: 'event', name: 'onRequestClose' });
    expect(events.onRequestClose).toHaveBeenCalledTimes(1);
    expect(el.querySelector('iframe')).toBeNull();
  });

  it.each([
    [API_MISSING, API_MISSING],
    ['DocEditor is not a constructor', 'office editor failed'],
  ])('an editor page that failed with %o fails the open with %o', async (reason, message) => {
    const { from, opened } = framedStage();
    from({ type: 'failed', reason });
    await expect(opened).rejects.toThrow(message);
  });

  it('fails as a script load when the editor page never says it listens', async () => {
    vi.useFakeTimers();
    const { opened } = framedStage();
    const failed = expect(opened).rejects.toThrow('preview script failed');
    vi.advanceTimersByTime(HOST_READY_MS);
    await failed;
  });
});

// The editor page as a window under a parent: its address, its parent and a message channel.
function hostWindow(address: string, parent: { postMessage: ReturnType<typeof vi.fn> } | 'self', ancestors?: string[]) {
  const channel = new EventTarget();
  const url = new URL(address);
  const win = {
    location: Object.assign(url, ancestors ? { ancestorOrigins: ancestors } : {}),
    document,
    addEventListener: channel.addEventListener.bind(channel),
    removeEventListener: channel.removeEventListener.bind(channel),
    parent: undefined as unknown,
  };
  win.parent = parent === 'self' ? win : parent;
  return { win: win as unknown as Window, channel };
}

describe('the editor page', () => {
  const page = `${DOCS}/harbex/office-host.html`;
  const parent = () => ({ postMessage: vi.fn() });

  it.each([
    [`${page}?app=${encodeURIComponent(APP)}`, 'parent', undefined, APP],
    [`${page}?app=${encodeURIComponent(APP)}`, 'parent', [APP], APP],
    [`${page}?app=${encodeURIComponent(APP)}`, 'parent', ['http://evil.test'], null],
    [`${page}?app=${encodeURIComponent(APP)}`, 'self', undefined, null],
    [page, 'parent', undefined, null],
    [`${page}?app=${encodeURIComponent(`${APP}/harbex/`)}`, 'parent', undefined, null],
    [`${page}?app=${encodeURIComponent(DOCS)}`, 'parent', undefined, null],
    [`${page}?app=javascript%3Aalert(1)`, 'parent', undefined, null],
  ])('at %s framed by its %s (ancestors %o) answers %o', (address, framing, ancestors, origin) => {
    const { win } = hostWindow(address, framing === 'self' ? 'self' : parent(), ancestors);
    expect(hostParentOrigin(win)).toBe(origin);
  });

  it('builds the editor on its own origin for its parent only and hands its events and Escape out', async () => {
    const made: Record<string, unknown>[] = [];
    const destroyEditor = vi.fn();
    (globalThis as Win).DocsAPI = {
      DocEditor: class {
        destroyEditor = destroyEditor;
        constructor(_id: string, config: Record<string, unknown>) {
          made.push(config);
        }
      },
    };
    const marked = document.head.appendChild(document.createElement('script'));
    marked.setAttribute('data-onlyoffice-api', '1');
    marked.src = `${location.origin}/harbex/api/v1/office-proxy/web-apps/apps/api/documents/api.js`;
    const up = parent();
    const { win, channel } = hostWindow(`${page}?app=${encodeURIComponent(APP)}`, up);
    const stop = runOfficeHost(win);
    expect(up.postMessage).toHaveBeenCalledWith({ harbexOffice: 1, type: 'ready' }, APP);
    const send = (data: unknown, origin = APP, source: unknown = up) =>
      channel.dispatchEvent(new MessageEvent('message', { data: { harbexOffice: 1, ...(data as object) }, origin, source: source as MessageEventSource }));
    const open = { type: 'open', server: session.document_server, config: session.config, token: 'ds.t', events: ['onError'], chrome: 'wide', waiting: '…' };
    send(open, 'http://evil.test');
    send(open, APP, window);
    send({ ...open, events: ['toString'] });
    expect(made).toHaveLength(0);
    send(open);
    await vi.waitFor(() => expect(up.postMessage).toHaveBeenCalledWith({ harbexOffice: 1, type: 'opened' }, APP));
    expect(made).toHaveLength(1);
    expect(made[0]).toMatchObject({ document: { key: 'k' }, token: 'ds.t' });
    (made[0]!.events as Record<string, (e?: unknown) => void>).onError({ target: {}, data: { errorCode: 1 } });
    expect(up.postMessage).toHaveBeenLastCalledWith({ harbexOffice: 1, type: 'event', name: 'onError', data: { errorCode: 1 } }, APP);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(up.postMessage).toHaveBeenLastCalledWith({ harbexOffice: 1, type: 'escape' }, APP);
    send({ type: 'close' });
    expect(destroyEditor).toHaveBeenCalledTimes(1);
    stop();
  });
});
