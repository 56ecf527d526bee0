// The desktop shell's reports on the downloads it saves for the page: each one becomes a row of
// the transfer list, and its end or failure a toast. Mounted once per signed-in frame.

import { useEffect } from 'react';
import { applyShellDownload, readShellDownload, SHELL_DOWNLOAD_EVENT } from '@harbex/core';
import { useLatest, type ToastKind } from '@harbex/ui';

export function useShellDownloads(toast: (text: string, kind?: ToastKind) => void): void {
  const latest = useLatest(toast);
  useEffect(() => {
    const onReport = (event: Event) => {
      const report = readShellDownload((event as CustomEvent).detail);
      const notice = report && applyShellDownload(report);
      if (notice) latest.current(notice.text, notice.kind);
    };
    window.addEventListener(SHELL_DOWNLOAD_EVENT, onReport);
    return () => window.removeEventListener(SHELL_DOWNLOAD_EVENT, onReport);
  }, [latest]);
}
