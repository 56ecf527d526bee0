// The previewed file's text, read from its address and decoded in the page.

import { useEffect, useState } from 'react';
import { decodeTextPreview } from '@harbex/core';

export const READ_FAILED = '读取失败';

export type PreviewText = { text: string | null; truncated: boolean; error: string | null };

const NONE: PreviewText = { text: null, truncated: false, error: null };

/** Reads `url` when given; a reply for an address that is no longer shown is dropped. */
export function usePreviewText(url: string | null): PreviewText {
  const [state, setState] = useState<PreviewText>(NONE);
  useEffect(() => {
    setState(NONE);
    if (!url) return;
    const abort = new AbortController();
    void (async () => {
      let next: PreviewText;
      try {
        const response = await fetch(url, { credentials: 'include', signal: abort.signal });
        if (!response.ok) next = { ...NONE, error: `${READ_FAILED} ${response.status}` };
        else {
          const read = decodeTextPreview(new Uint8Array(await response.arrayBuffer()));
          next = 'error' in read ? { ...NONE, error: read.error } : { text: read.text, truncated: read.truncated, error: null };
        }
      } catch (error) {
        next = { ...NONE, error: (error instanceof Error && error.message) || READ_FAILED };
      }
      if (!abort.signal.aborted) setState(next);
    })();
    return () => abort.abort();
  }, [url]);
  return state;
}
