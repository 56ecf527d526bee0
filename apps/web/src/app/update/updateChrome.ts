// Which places already show the installer's progress: the update prompt and the settings page's
// installation. While either does, the corner notice stays hidden so the download shows once.

import { useSyncExternalStore } from 'react';

export interface UpdateChrome {
  modal: boolean;
  settings: boolean;
}

let chrome: UpdateChrome = { modal: false, settings: false };
const watchers = new Set<() => void>();

export function setUpdateChrome(patch: Partial<UpdateChrome>): void {
  const next = { ...chrome, ...patch };
  if (next.modal === chrome.modal && next.settings === chrome.settings) return;
  chrome = next;
  for (const watch of watchers) watch();
}

export function updateChrome(): UpdateChrome {
  return chrome;
}

export function useUpdateChrome(): UpdateChrome {
  return useSyncExternalStore(
    (watch) => {
      watchers.add(watch);
      return () => watchers.delete(watch);
    },
    () => chrome,
  );
}
