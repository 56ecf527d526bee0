// One editor in a stage element of the page: a placeholder the editor replaces, the script load,
// the branding hider and the editor itself, with the order of their clean-up in the caller's
// hands. The placeholder is the stage's own child, never a node a view library draws: the editor
// takes it out of the document.

import { ApiError } from '../http';
import type { OfficePreviewSession } from '../types';
import { hideOnlyOfficeBrand } from './brand';
import { isLoaderFailure, loadOnlyOfficeApi, type DocEditor } from './loader';

export type OfficeEvents = Record<string, (event?: unknown) => void>;

export interface FailureTexts {
  /** For the loader's own failures. */
  component: string;
  /** For anything without a service message. */
  unavailable: string;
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
  private stopBrand: () => void = () => undefined;
  private ended = false;

  constructor(
    private readonly stage: HTMLElement,
    hostId: string,
    waiting: string,
    private readonly hide: (root: Element) => () => void = hideOnlyOfficeBrand,
  ) {
    this.hostId = hostId;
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
    const api = await loadOnlyOfficeApi(session.document_server);
    if (this.ended) return;
    this.stopBrand = this.hide(this.stage);
    this.editor = new api.DocEditor(this.hostId, { ...session.config, token: session.token, events });
  }

  /** Stops the branding hider; later results are dropped. The editor stays until `destroy`. */
  end(): void {
    this.ended = true;
    this.stopBrand();
    this.stopBrand = () => undefined;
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
