// A stand-in for the document server's editor script, already loaded on the page: every editor
// made is recorded with its element id and configuration, so a test drives its events.

import { vi } from 'vitest';

export const DOCS_SCRIPT_PATH = '/ds/web-apps/apps/api/documents/api.js';

export interface FakeEditor {
  id: string;
  config: Record<string, unknown> & { events: Record<string, (e?: unknown) => void> };
  destroyEditor: ReturnType<typeof vi.fn>;
}

/** Puts the script on the page (for a session whose server is ".../ds") and answers the editors made. */
export function installDocsApi(): FakeEditor[] {
  const editors: FakeEditor[] = [];
  const script = document.createElement('script');
  script.setAttribute('data-onlyoffice-api', '1');
  script.src = location.origin + DOCS_SCRIPT_PATH;
  document.head.appendChild(script);
  (globalThis as { DocsAPI?: unknown }).DocsAPI = {
    DocEditor: class {
      destroyEditor = vi.fn();
      constructor(id: string, config: FakeEditor['config']) {
        editors.push({ id, config, destroyEditor: this.destroyEditor });
      }
    },
  };
  return editors;
}

export function removeDocsApi(): void {
  document.head.querySelectorAll('script[data-onlyoffice-api]').forEach((s) => s.remove());
  delete (globalThis as { DocsAPI?: unknown }).DocsAPI;
}
