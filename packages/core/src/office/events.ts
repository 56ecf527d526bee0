// What the page shows of the editor's own events.

const EVENT_TEXT_LIMIT = 180;

/** The event's error description on one line, at most 180 characters; empty when it has none. */
export function officeEventText(event: unknown): string {
  const data = event && typeof event === 'object' ? (event as { data?: unknown }).data : undefined;
  const text = data && typeof data === 'object' ? (data as { errorDescription?: unknown }).errorDescription : undefined;
  if (typeof text !== 'string') return '';
  return text.replace(/\s+/g, ' ').trim().slice(0, EVENT_TEXT_LIMIT);
}
