// The editor page on the document origin: it answers only the page that framed it (its parent
// window, of the origin named in its address, which the gateway's frame-ancestors rule makes the
// app's), builds the editor inside itself as a page in a browser does, and hands out the editor's
// events and the Escape key. Opened as a window of its own it does nothing.

import { watchEscape } from './escape';
import { isHostClose, officeMessage, readHostOpen, type HostReport } from './frame';
import { isLoaderFailure } from './loader';
import { OfficeStage, type OfficeEvents } from './stage';

const HOST_ID = 'office-editor';

/** The origin of the page this page may answer, or null when it answers none. */
export function hostParentOrigin(win: Window): string | null {
  if (win.parent === win) return null;
  const named = new URLSearchParams(win.location.search).get('app');
  if (!named) return null;
  let origin: string;
  try {
    origin = new URL(named).origin;
  } catch {
    return null;
  }
  if (origin !== named || !/^https?:/.test(origin) || origin === win.location.origin) return null;
  // Where the engine names the framing origins, the address must name the same one.
  const ancestors = win.location.ancestorOrigins;
  if (ancestors && ancestors.length > 0 && ancestors[0] !== origin) return null;
  return origin;
}

/** Starts answering the framing page; the returned function stops it. */
export function runOfficeHost(win: Window): () => void {
  const app = hostParentOrigin(win);
  if (!app) return () => undefined;
  const doc = win.document;
  const parent = win.parent;
  const report = (message: HostReport) => {
    try {
      parent.postMessage(officeMessage(message), app);
    } catch {
      // Event data that cannot be copied goes without it.
      if (message.type === 'event') parent.postMessage(officeMessage({ type: 'event', name: message.name }), app);
    }
  };
  let stage: OfficeStage | null = null;
  const escape = () => report({ type: 'escape' });
  const stopKeys = watchEscape(doc.documentElement, escape);
  const ownKeys = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && !event.defaultPrevented) escape();
  };
  doc.addEventListener('keydown', ownKeys);

  const listen = (event: MessageEvent) => {
    if (event.source !== parent || event.origin !== app) return;
    if (isHostClose(event.data)) {
      stage?.end();
      stage?.destroy();
      return;
    }
    const open = readHostOpen(event.data);
    if (!open || stage) return;
    const events: OfficeEvents = {};
    for (const name of open.events) {
      events[name] = (editorEvent?: unknown) => {
        const data = editorEvent && typeof editorEvent === 'object' && 'data' in editorEvent ? (editorEvent as { data: unknown }).data : undefined;
        report(data === undefined ? { type: 'event', name } : { type: 'event', name, data });
      };
    }
    const mount = doc.body ?? doc.documentElement;
    // Escape is heard for the whole page above; the stage needs no watcher of its own.
    stage = new OfficeStage(mount, HOST_ID, open.waiting, { chrome: open.chrome, documents: null });
    stage.open({ document_server: open.server, config: open.config, token: open.token }, events).then(
      () => report({ type: 'opened' }),
      (error: unknown) => report({ type: 'failed', reason: isLoaderFailure(error) ? (error as Error).message : '' }),
    );
  };
  win.addEventListener('message', listen);
  report({ type: 'ready' });
  return () => {
    win.removeEventListener('message', listen);
    doc.removeEventListener('keydown', ownKeys);
    stopKeys();
    stage?.end();
    stage?.destroy();
  };
}
