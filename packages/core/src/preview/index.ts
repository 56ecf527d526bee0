// What the preview panes of both interfaces share.
export { cutText, decodeTextPreview, NOT_TEXT, TEXT_PREVIEW_LIMIT, truncationNote, type TextPreview } from './textPreview';
export { nodeRevision, previewKey } from './revision';
