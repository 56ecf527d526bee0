// A web page previewed from its fetched text, in a frame of its own opaque origin (no
// allow-same-origin): its scripts run, but reach neither this page, its cookies and storage, nor
// the shell's bridge. The signed address itself never goes into a frame: the service sends it as
// a download, and a frame at it would run the page's scripts with the page's origin. It opens no
// windows either: a top-level window it opened would be a navigation the browser sends the
// viewer's session cookie with, and the page could name its own server there.

import { visibleName } from '@harbex/ui';

export const HTML_SANDBOX = 'allow-scripts allow-forms allow-modals';

export function HtmlFrame({ name, text, className }: { name: string; text: string; className?: string }) {
  return <iframe className={className} title={visibleName(name)} srcDoc={text} sandbox={HTML_SANDBOX} referrerPolicy="no-referrer" />;
}
