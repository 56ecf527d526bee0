// Markdown for previews and the assistant's answers, and the assistant's citation markers.
export { renderMarkdown } from './blocks';
export { renderInline } from './inline';
export { splitLiveMarkdown } from './live';
export { canResend, citeFileCount, NO_GROUNDS_ANSWER, refsHtml, sourceLocator } from './citations';
export { escapeAttr, escapeHtml } from './escape';
export { safeUrl } from './safeUrl';
