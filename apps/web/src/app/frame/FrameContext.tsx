// The signed-in frame's shared state as the pages reach it: one provider, one narrow hook per
// concern, so that a page asks for what it uses (the user, the toast, a confirmation, the shell,
// the current folder, uploads, the lists' freshness, where to go) and nothing else. Each concern
// is a context of its own, so that a toast consumer does not redraw when the folder changes.

import { createContext, useContext, type ReactNode } from 'react';
import { contextSlot } from './contextSlot';
import { desktopShell, type AuthMe, type DesktopShell, type Node, type UploadPick } from '@harbex/core';
import type { NavKey, ToastKind } from '@harbex/ui';
import type { FilesState } from '../files/useFiles';
import type { ListsFreshness } from './listsFreshness';
import type { UploadFlowArgs } from '../upload/uploadFlow';
import type { UploadHandle } from '../upload/useUpload';
import type { FolderCrumb } from '../upload/uploadTargets';

export type ToastFn = (text: string, kind?: ToastKind) => void;

export interface PendingConfirm {
  title: string;
  description: string;
  danger?: boolean;
  confirmText?: string;
  action: () => void | Promise<void>;
}

export interface SignedIn {
  me: AuthMe;
  setMe: (me: AuthMe) => void;
  /** Reads the signed-in record again (quota, switches an administrator changed). */
  reread: () => void;
}

/** Where the frame goes; each interface answers with its own navigation. */
export interface FrameNavigator {
  /** Shows the folder browser ("我的文件" or the space being browsed) and ends any search. */
  showFiles: () => void;
  /** Switches to a page; a key the interface has no page for is ignored. */
  go: (key: NavKey, options?: { syncSection?: boolean }) => void;
  endSearch: () => void;
  /** The received shares, leaving any space. */
  openReceivedShares: () => void;
  openComments: (node: Node, commentId?: string) => void;
  openShare: (node: Node) => void;
  clearSelection: () => void;
}

export interface PreviewSlot {
  node: Node | null;
  open: (node: Node) => void;
  close: () => void;
}

export interface Uploads {
  handle: UploadHandle;
  /** The one flow every local-file upload ends in. */
  run: (args: UploadFlowArgs) => Promise<void>;
  /** Opens the upload dialog on a folder, optionally with picks already listed. */
  openDialog: (chain: FolderCrumb[], seed?: UploadPick[]) => void;
  /** Hands picks to the open dialog; false when no dialog is open. */
  seedDialog: (picks: UploadPick[]) => boolean;
}

export interface TransfersHandle {
  reloadTasks: () => void;
  openDrawer: () => void;
}

export interface FrameValue {
  signedIn: SignedIn;
  toast: ToastFn;
  confirm: (pending: PendingConfirm) => void;
  shell: () => DesktopShell | null;
  folder: FilesState;
  lists: ListsFreshness;
  uploads: Uploads;
  transfers: TransfersHandle;
  navigator: FrameNavigator;
  preview: PreviewSlot;
}


const FRAME = 'the signed-in frame';

const [SignedInContext, useSignedIn] = contextSlot<SignedIn>('SignedIn', FRAME);
const [ToastContext, useToastFn] = contextSlot<ToastFn>('Toast', FRAME);
const [ConfirmContext, useConfirm] = contextSlot<(pending: PendingConfirm) => void>('Confirm', FRAME);
const [FolderContext, useCurrentFolder] = contextSlot<FilesState>('CurrentFolder', FRAME);
const [ListsContext, useLists] = contextSlot<ListsFreshness>('Lists', FRAME);
const [UploadsContext, useUploads] = contextSlot<Uploads>('Uploads', FRAME);
const [TransfersContext, useTransfersHandle] = contextSlot<TransfersHandle>('Transfers', FRAME);
const [NavigatorContext, useNavigator] = contextSlot<FrameNavigator>('Navigator', FRAME);
const [PreviewContext, usePreview] = contextSlot<PreviewSlot>('Preview', FRAME);
const ShellContext = createContext<() => DesktopShell | null>(desktopShell);

/** The bridge of the desktop shell; asked anew at every call, null outside the shell. */
export function useShell(): () => DesktopShell | null {
  return useContext(ShellContext);
}

/** Optional form for hooks that also run outside a frame (a list in a test of its own). */
export function useListsIfAny(): ListsFreshness | null {
  return useContext(ListsContext);
}

export { useConfirm, useCurrentFolder, useLists, useNavigator, usePreview, useSignedIn, useToastFn, useTransfersHandle, useUploads };

export function FrameProvider({ value, children }: { value: FrameValue; children: ReactNode }) {
  return (
    <SignedInContext.Provider value={value.signedIn}>
      <ToastContext.Provider value={value.toast}>
        <ConfirmContext.Provider value={value.confirm}>
          <ShellContext.Provider value={value.shell}>
            <FolderContext.Provider value={value.folder}>
              <ListsContext.Provider value={value.lists}>
                <UploadsContext.Provider value={value.uploads}>
                  <TransfersContext.Provider value={value.transfers}>
                    <NavigatorContext.Provider value={value.navigator}>
                      <PreviewContext.Provider value={value.preview}>{children}</PreviewContext.Provider>
                    </NavigatorContext.Provider>
                  </TransfersContext.Provider>
                </UploadsContext.Provider>
              </ListsContext.Provider>
            </FolderContext.Provider>
          </ShellContext.Provider>
        </ConfirmContext.Provider>
      </ToastContext.Provider>
    </SignedInContext.Provider>
  );
}
