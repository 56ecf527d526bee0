// The last valid installer progress event, for one component: each user keeps its own copy.
// `passOver`, asked as each event arrives, lets a user leave out the events that another place
// shows at that moment.

import { useEffect, useRef, useState } from 'react';
import { readUpdateProgress, SHELL_EVENT, type ValidUpdateProgress } from '@harbex/core';

export function useUpdateProgress(
  passOver: () => boolean = () => false,
): [ValidUpdateProgress | null, (p: ValidUpdateProgress | null) => void] {
  const [progress, setProgress] = useState<ValidUpdateProgress | null>(null);
  const skip = useRef(passOver);
  skip.current = passOver;
  useEffect(() => {
    const onProgress = (event: Event) => {
      const valid = readUpdateProgress((event as CustomEvent).detail);
      if (valid && !skip.current()) setProgress(valid);
    };
    window.addEventListener(SHELL_EVENT.UPDATE_PROGRESS, onProgress);
    return () => window.removeEventListener(SHELL_EVENT.UPDATE_PROGRESS, onProgress);
  }, []);
  return [progress, setProgress];
}
