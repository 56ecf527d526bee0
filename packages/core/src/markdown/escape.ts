// The only two ways text reaches the renderer's output.

const TEXT: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const ATTR: Record<string, string> = { ...TEXT, '`': '&#96;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => TEXT[c]);
}

/** Attribute values also lose the backtick, which old engines read as a quote. */
export function escapeAttr(text: string): string {
  return text.replace(/[&<>"'`]/g, (c) => ATTR[c]);
}
