// One editor in a stage element of the page: a placeholder the editor replaces, the script load,
// the branding hider and the editor itself, with the order of their clean-up in the caller's
// hands. The placeholder is the stage's own child, never a node a view library draws: the editor
// takes it out of the document. Inside the desktop shell the editor is built in the editor page
// on the document origin instead (see framedEditor), so that the document server's script never
// runs with the page's origin.

import { ApiError } from '../http';
import { shellDocumentOrigin } from '../shell';
import type { OfficePreviewSession } from '../types';
import { officeChromeHider } from './brand';
import { watchEscape } from './escape';
import type { OfficeChrome } from './frame';
import { openFramedEditor } from './framedEditor';
import { isLoaderFailure, loadOnlyOfficeApi, type DocEditor } from './loader';

export type OfficeEvents = Record<string, (event?: unknown) => void>;

export interface FailureTexts {
  /** For the loader's own failures. */
  component: string;
  /** For anything without a service message. */
  unavailable: string;
}

export interface StageOptions {
  /** Which of the editor's chrome is hidden; the wide interface's by default. */
  chrome?: OfficeChrome;
  /** Escape pressed inside the editor and left alone by it. */
  onEscape?: () => void;
  /** Where the editor page lives; the shell's document origin by default, none in a browser. */
  documents?: string | null;
}

/** A service refusal with a message says why; a loader failure or anything else gets the view's wording. */
export function officeFailureText(error: unknown, texts: FailureTexts): string {
  if (isLoaderFailure(error)) return texts.component;
  if (error instanceof ApiError && error.message) return error.message;
  return texts.unavailable;
}

/** The element id of an editor host: a prefix and a page-unique id without colons. */
export function officeHostId(prefix: string, uniqueId: string): string {
  return prefix + uniqueId.replace(/:/g, '');
}

export class OfficeStage {
  readonly hostId: string;
  private editor: DocEditor | null = null;
  private stops: (() => void)[] = [];
  private ended = false;
  private readonly chrome: OfficeChrome;
  private readonly documents: string | null;

  constructor(
    private readonly stage: HTMLElement,
    hostId: string,
    private readonly waiting: string,
    private readonly options: StageOptions = {},
  ) {
    this.hostId = hostId;
    this.chrome = options.chrome ?? 'wide';
    this.documents = options.documents === undefined ? shellDocumentOrigin() : options.documents;
    const host = stage.ownerDocument.createElement('div');
    host.id = hostId;
    host.className = 'office-host';
    host.textContent = waiting;
    stage.replaceChildren(host);
  }

  /** False once ended: whatever arrives later is dropped. */
  get live(): boolean {
    return !this.ended;
  }

  /** Loads the script and creates the editor with the session's configuration, its token and `events`. */
  async open(session: OfficePreviewSession, events: OfficeEvents): Promise<void> {
    if (this.documents) return this.openFramed(this.documents, session, events);
    const api = await loadOnlyOfficeApi(session.document_server);
    if (this.ended) return;
    this.stops.push(officeChromeHider(this.chrome)(this.stage));
    const onEscape = this.options.onEscape;
    if (onEscape) this.stops.push(watchEscape(this.stage, () => !this.ended && onEscape()));
    this.editor = new api.DocEditor(this.hostId, { ...session.config, token: session.token, events });
  }

  private async openFramed(documents: string, session: OfficePreviewSession, events: OfficeEvents): Promise<void> {
    const placeholder = this.stage.ownerDocument.getElementById(this.hostId);
    if (!placeholder) return;
    const framed = openFramedEditor(placeholder, documents, {
      session,
      events,
      chrome: this.chrome,
      waiting: this.waiting,
      onEscape: () => !this.ended && this.options.onEscape?.(),
    });
    this.editor = framed;
    await framed.opened;
  }

  /** Stops the branding hider; later results are dropped. The editor stays until `destroy`. */
  end(): void {
    this.ended = true;
    for (const stop of this.stops.splice(0)) stop();
  }

  destroy(): void {
    const editor = this.editor;
    this.editor = null;
    try {
      editor?.destroyEditor?.();
    } catch {
      // An editor that cannot be destroyed goes with its frame.
    }
  }
}
