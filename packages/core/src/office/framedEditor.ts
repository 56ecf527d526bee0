// The page's side of the editor page on the document origin: a frame of that page in place of
// the editor's placeholder, the session handed in once the page says it listens, and the
// editor's events handed out to the view. Only messages from that frame's window and the
// document origin are read, and the session is posted to that origin only.

import type { OfficePreviewSession } from '../types';
import { OFFICE_HOST_PATH, officeMessage, readHostReport, type HostOpen, type OfficeChrome } from './frame';
import { API_MISSING, SCRIPT_FAILED, type DocEditor } from './loader';

type Events = Record<string, (event?: unknown) => void>;

export interface FramedRequest {
  session: OfficePreviewSession;
  events: Events;
  chrome: OfficeChrome;
  waiting: string;
  onEscape: () => void;
}

export interface FramedEditor extends DocEditor {
  /** Settles once the editor page made the editor, or could not. */
  opened: Promise<void>;
}

/** What the editor page's frame may do; top navigation and pop-ups are not among it. */
export const OFFICE_FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-modals allow-downloads';

/** How long the editor page may take to load and say it listens before the load counts as failed. */
export const HOST_READY_MS = 30_000;

const LOADER_FAILURES = new Set([SCRIPT_FAILED, API_MISSING]);

/** The editor page's address on `documents` for a page of `appOrigin`. */
export function officeHostUrl(documents: string, appOrigin: string): string {
  return `${documents}${OFFICE_HOST_PATH}?app=${encodeURIComponent(appOrigin)}`;
}

/** Replaces `placeholder` with a frame of the editor page and opens the session there. */
export function openFramedEditor(placeholder: HTMLElement, documents: string, request: FramedRequest): FramedEditor {
  const doc = placeholder.ownerDocument;
  const view = doc.defaultView ?? window;
  const frame = doc.createElement('iframe');
  frame.id = placeholder.id;
  frame.className = 'office-frame';
  frame.title = '文档编辑器';
  // Reached by Tab like any control of the view around it.
  frame.tabIndex = 0;
  frame.allowFullscreen = true;
  // The editor runs scripts of the document server: they may use their own origin, forms,
  // dialogs and downloads, but never move, replace or open the app's window.
  frame.setAttribute('sandbox', OFFICE_FRAME_SANDBOX);
  frame.style.cssText = 'display:block;width:100%;height:100%;border:0';
  frame.src = officeHostUrl(documents, view.location.origin);

  let posted = false;
  let destroyed = false;
  let settle: { resolve: () => void; reject: (error: Error) => void } | null = null;
  const opened = new Promise<void>((resolve, reject) => {
    settle = { resolve, reject };
  });
  const finish = (error?: Error) => {
    const pending = settle;
    settle = null;
    clearTimeout(timer);
    if (!pending) return;
    if (error) pending.reject(error);
    else pending.resolve();
  };
  const timer = setTimeout(() => finish(new Error(SCRIPT_FAILED)), HOST_READY_MS);

  const listen = (event: MessageEvent) => {
    if (destroyed || event.source !== frame.contentWindow || event.origin !== documents) return;
    const report = readHostReport(event.data);
    if (!report) return;
    switch (report.type) {
      case 'ready':
        if (posted) return;
        posted = true;
        frame.contentWindow?.postMessage(officeMessage(openRequest(request)), documents);
        return;
      case 'opened':
        return finish();
      case 'failed':
        return finish(new Error(LOADER_FAILURES.has(report.reason) ? report.reason : 'office editor failed'));
      case 'event': {
        const handler = request.events[report.name];
        if (typeof handler !== 'function') return;
        if ('data' in report) handler({ data: report.data });
        else handler();
        return;
      }
      case 'escape':
        request.onEscape();
        return;
    }
  };
  view.addEventListener('message', listen);
  placeholder.replaceWith(frame);

  return {
    opened,
    destroyEditor: () => {
      if (destroyed) return;
      destroyed = true;
      clearTimeout(timer);
      settle = null;
      view.removeEventListener('message', listen);
      // The editor page, its editor and their frames go with the frame.
      const again = doc.createElement('div');
      again.id = frame.id;
      again.className = 'office-host';
      if (frame.parentNode) frame.replaceWith(again);
    },
  };
}

function openRequest({ session, events, chrome, waiting }: FramedRequest): HostOpen {
  return { type: 'open', server: session.document_server, config: session.config, token: session.token, events: Object.keys(events), chrome, waiting };
}
