// The messages between the page and its editor page on the document origin. The desktop shell
// builds the document server's editor inside a page of the app's own (served by the gateway on
// the document origin), so that no script of the server ever runs with the page's origin; the
// two sides know each other only by the messages below, each checking the other's origin and
// window.

/** The editor page on the document origin; the page's own origin goes with it as `app`. */
export const OFFICE_HOST_PATH = '/harbex/office-host.html';

/** Which of the editor's own chrome the editor page hides. */
export type OfficeChrome = 'wide' | 'phone';

/** The session the page hands the editor page: what the editor is created with. */
export interface HostOpen {
  type: 'open';
  server: string;
  config: Record<string, unknown>;
  token: string;
  /** The names of the editor events the page listens to. */
  events: string[];
  chrome: OfficeChrome;
  waiting: string;
}

/** From the editor page: listening; the editor made or not; an editor event; Escape pressed. */
export type HostReport =
  | { type: 'ready' }
  | { type: 'opened' }
  | { type: 'failed'; reason: string }
  | { type: 'event'; name: string; data?: unknown }
  | { type: 'escape' };

const MARK = 'harbexOffice';
const EVENT_NAME = /^on[A-Z][A-Za-z]{0,40}$/;
const EVENT_LIMIT = 32;

/** A message as it goes on the wire, marked as the editor page's traffic. */
export function officeMessage<T extends { type: string }>(message: T): T & { [MARK]: 1 } {
  return { ...message, [MARK]: 1 };
}

function marked(data: unknown): Record<string, unknown> | null {
  if (!data || typeof data !== 'object') return null;
  const record = data as Record<string, unknown>;
  return record[MARK] === 1 && typeof record.type === 'string' ? record : null;
}

/** An editor-page report, or null for anything else. */
export function readHostReport(data: unknown): HostReport | null {
  const m = marked(data);
  if (!m) return null;
  switch (m.type) {
    case 'ready':
    case 'opened':
    case 'escape':
      return { type: m.type };
    case 'failed':
      return { type: 'failed', reason: typeof m.reason === 'string' ? m.reason : '' };
    case 'event':
      if (typeof m.name !== 'string' || !EVENT_NAME.test(m.name)) return null;
      return 'data' in m ? { type: 'event', name: m.name, data: m.data } : { type: 'event', name: m.name };
    default:
      return null;
  }
}

/** The page's request to open an editor, or null when it is not one in every field. */
export function readHostOpen(data: unknown): HostOpen | null {
  const m = marked(data);
  if (!m || m.type !== 'open') return null;
  const { server, config, token, events, chrome, waiting } = m;
  if (typeof server !== 'string' || typeof token !== 'string' || typeof waiting !== 'string') return null;
  if (!config || typeof config !== 'object' || Array.isArray(config)) return null;
  if (chrome !== 'wide' && chrome !== 'phone') return null;
  if (!Array.isArray(events) || events.length > EVENT_LIMIT || !events.every((name) => typeof name === 'string' && EVENT_NAME.test(name))) return null;
  return { type: 'open', server, config: config as Record<string, unknown>, token, events: events as string[], chrome, waiting };
}

/** Whether the page asks the editor page to take its editor down. */
export function isHostClose(data: unknown): boolean {
  return marked(data)?.type === 'close';
}
