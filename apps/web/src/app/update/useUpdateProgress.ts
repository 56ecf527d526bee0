// The last valid installer progress event, for one component: each user keeps its own copy.

import { useEffect, useState } from 'react';
import { readUpdateProgress, SHELL_EVENT, type ValidUpdateProgress } from '@harbex/core';

export function useUpdateProgress(): [ValidUpdateProgress | null, (p: ValidUpdateProgress | null) => void] {
  const [progress, setProgress] = useState<ValidUpdateProgress | null>(null);
  useEffect(() => {
    const onProgress = (event: Event) => {
      const valid = readUpdateProgress((event as CustomEvent).detail);
      if (valid) setProgress(valid);
    };
    window.addEventListener(SHELL_EVENT.UPDATE_PROGRESS, onProgress);
    return () => window.removeEventListener(SHELL_EVENT.UPDATE_PROGRESS, onProgress);
  }, []);
  return [progress, setProgress];
}
