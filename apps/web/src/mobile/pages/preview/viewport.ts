// The page's viewport setting while the editor is open: the editor starts at scale 1 with its
// toolbar in reach, and the page's own setting comes back afterwards. Pinch zoom stays allowed
// (no maximum scale): a reader who needs it must be able to enlarge the text.

export const EDITOR_VIEWPORT = 'width=device-width, initial-scale=1, viewport-fit=cover';

/** Replaces the viewport setting; the returned function puts the old one back (or removes a tag it added). */
export function lockViewport(content = EDITOR_VIEWPORT, doc: Document = document): () => void {
  let meta = doc.head.querySelector<HTMLMetaElement>('meta[name="viewport"]');
  const added = !meta;
  if (!meta) {
    meta = doc.createElement('meta');
    meta.name = 'viewport';
    doc.head.appendChild(meta);
  }
  const before = meta.getAttribute('content');
  meta.setAttribute('content', content);
  const tag = meta;
  let restored = false;
  return () => {
    if (restored) return;
    restored = true;
    if (added) tag.remove();
    else if (before === null) tag.removeAttribute('content');
    else tag.setAttribute('content', before);
  };
}
