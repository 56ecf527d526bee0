// The frame's uploads: the engine, the upload dialog's target and seed, and the one flow that
// the dialog, drops and the file manager's queue all end in. The flow reads the folder on screen
// and the page the user is on at the moment it needs them, never as they were when it started.

import { useCallback, useMemo, useState } from 'react';
import type { DesktopShell, UploadEngine, UploadPick } from '@harbex/core';
import { useLatest } from '@harbex/ui';
import type { ToastFn, Uploads } from '../frame/FrameContext';
import { uploadPort, type ConflictChooser } from './port';
import { runUploadFlow, type UploadFlowArgs } from './uploadFlow';
import type { FolderCrumb } from './uploadTargets';
import { useUpload, type UploadHandle } from './useUpload';

export interface UploadCenterInputs {
  userId: string;
  /** The folder on screen and its reload. */
  folderId: string;
  reloadFolder: () => Promise<void>;
  /** Whether the teams page is what the user sees. */
  onTeamsPage: boolean;
  chooseStrategy: ConflictChooser;
  openDrawer: () => void;
  toast: ToastFn;
  /** After files went up: the quota changed. */
  onUploaded: () => void;
  shell: () => DesktopShell | null;
  engine?: () => UploadEngine;
}

export interface UploadCenter extends Uploads {
  /** The upload dialog's folder chain while it is open. */
  dialogTarget: FolderCrumb[] | null;
  dialogSeed: UploadPick[] | null;
  takeSeed: () => void;
  closeDialog: () => void;
}

export function useUploadCenter(inputs: UploadCenterInputs): UploadCenter {
  const now = useLatest(inputs);
  const handle: UploadHandle = useUpload(
    inputs.userId,
    (parentId) => {
      if (parentId === now.current.folderId) void now.current.reloadFolder();
      now.current.onUploaded();
    },
    inputs.engine,
  );
  const [dialogTarget, setDialogTarget] = useState<FolderCrumb[] | null>(null);
  const [dialogSeed, setDialogSeed] = useState<UploadPick[] | null>(null);
  const dialogOpen = useLatest(dialogTarget !== null);

  const closeDialog = useCallback(() => {
    setDialogTarget(null);
    setDialogSeed(null);
  }, []);
  const openDialog = useCallback((chain: FolderCrumb[], seed?: UploadPick[]) => {
    setDialogTarget(chain);
    if (seed) setDialogSeed(seed);
  }, []);
  const seedDialog = useCallback(
    (picks: UploadPick[]) => {
      if (!dialogOpen.current) return false;
      setDialogSeed(picks);
      return true;
    },
    [dialogOpen],
  );
  const takeSeed = useCallback(() => setDialogSeed(null), []);

  const port = useMemo(() => uploadPort(handle, (choices) => now.current.chooseStrategy(choices)), [handle, now]);
  const run = useCallback(
    async (args: UploadFlowArgs) => {
      const shell = now.current.shell();
      const outcome = await runUploadFlow(
        {
          port,
          folderOnScreen: () => now.current.folderId,
          onTeamsPage: () => now.current.onTeamsPage,
          reloadListing: () => now.current.reloadFolder(),
          closeDialog,
          openDrawer: () => now.current.openDrawer(),
          toast: (text, kind) => now.current.toast(text, kind),
          showWindow: shell?.show ? () => shell.show!() : undefined,
          notify: shell?.notify ? (body) => shell.notify!(body) : undefined,
          ackExplorerUpload: shell?.ackExplorerUpload ? (paths) => shell.ackExplorerUpload!(paths) : undefined,
          refreshSync: shell?.refreshSync ? () => shell.refreshSync!() : undefined,
        },
        args,
      );
      if (outcome.uploaded > 0) now.current.onUploaded();
    },
    [port, closeDialog, now],
  );

  return useMemo(
    () => ({ handle, run, openDialog, seedDialog, dialogTarget, dialogSeed, takeSeed, closeDialog }),
    [handle, run, openDialog, seedDialog, dialogTarget, dialogSeed, takeSeed, closeDialog],
  );
}
