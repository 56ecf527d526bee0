// The page's viewport setting while the editor is open: pinch zoom would scale the editor's own
// toolbar out of reach, so it is switched off and the page's own setting comes back afterwards.

export const EDITOR_VIEWPORT = 'width=device-width, initial-scale=1, maximum-scale=1, viewport-fit=cover';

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
