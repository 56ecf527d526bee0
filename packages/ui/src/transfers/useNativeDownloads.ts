// The page-wide list of native downloads, for the drawer and the transfer page.

import { useSyncExternalStore } from 'react';
import { getNativeDownloads, subscribeNativeDownloads, type NativeDownload } from '@harbex/core';

export function useNativeDownloads(): readonly NativeDownload[] {
  return useSyncExternalStore(subscribeNativeDownloads, getNativeDownloads, getNativeDownloads);
}
