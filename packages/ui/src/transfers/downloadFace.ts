// How a download row reads, in the transfer page of either interface.

import { formatBytes as defaultFormatBytes, type NativeDownload } from '@harbex/core';

/** Full when done, else received / total as a whole percent (at most 100), 0 while the size is unknown. */
export function downloadPercent(d: NativeDownload): number {
  if (d.status === 'done') return 100;
  return d.totalBytes > 0 ? Math.min(100, Math.round((d.receivedBytes / d.totalBytes) * 100)) : 0;
}

/**
 * "{received} / {total}", "{received} · 大小未知" once bytes came, else "准备下载"; nothing for a
 * failed download, whose bytes (an error page, a part cut short) are no size of the file.
 */
export function downloadLine(d: NativeDownload, formatBytes: (n: number) => string = defaultFormatBytes): string {
  if (d.status === 'failed') return '';
  if (d.totalBytes >= 0) return `${formatBytes(d.receivedBytes)} / ${formatBytes(d.totalBytes)}`;
  return d.receivedBytes > 0 ? `${formatBytes(d.receivedBytes)} · 大小未知` : '准备下载';
}
