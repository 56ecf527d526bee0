// The IM client's native downloads become rows of the page's transfer list only while a tracker
// is installed: every signed-in frame, wide or phone, installs it for as long as it is mounted.

import { useEffect } from 'react';
import { nativeDownloadTracker, setNativeDownloadTracker } from '@harbex/core';

export function useNativeDownloadTracker(): void {
  useEffect(() => {
    setNativeDownloadTracker(nativeDownloadTracker);
    return () => setNativeDownloadTracker(null);
  }, []);
}
