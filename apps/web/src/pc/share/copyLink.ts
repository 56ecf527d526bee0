// Copying a share link: where the page may not write the clipboard (no secure context, an older
// web view) the link itself is shown, so that it can be copied by hand.

import type { ToastKind } from '@harbex/ui';

export async function copyShareLink(link: string, toast: (text: string, kind?: ToastKind) => void): Promise<void> {
  try {
    if (typeof navigator === 'undefined' || typeof navigator.clipboard?.writeText !== 'function') throw new Error('no clipboard');
    await navigator.clipboard.writeText(link);
    toast('链接已复制', 'ok');
  } catch {
    toast(link, 'warn');
  }
}
