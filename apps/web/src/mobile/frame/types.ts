// The words the mobile frame and its screens speak: tabs, the stack's screen kinds, what a pane
// asks of the shared header, and the handles the frame holds on its panes.

import type { AuthMe, Node, Preferences, Share, UserTag } from '@harbex/core';
import type { TransfersState } from '@harbex/ui';
import type { UploadHandle } from '../../app/upload/useUpload';

/** The tab bar's entries, in order; the AI orb sits between personal and team and is no tab. */
export type TabKey = 'home' | 'personal' | 'team' | 'mine';

export const TAB_ORDER: readonly TabKey[] = ['home', 'personal', 'team', 'mine'];

/** A full-screen screen that can be pushed onto the stack, tagged by `id`. */
export type Screen =
  | { id: 'search' }
  | { id: 'transfers' }
  | { id: 'notes' }
  | { id: 'recent' }
  | { id: 'starred' }
  | { id: 'tags' }
  | { id: 'tag'; name: string }
  | { id: 'collabFiles' }
  | { id: 'trash' }
  | { id: 'preview'; node: Node }
  | { id: 'edit'; node: Node }
  | { id: 'comments'; node: Node; commentId?: string }
  | { id: 'versions'; node: Node }
  | { id: 'collab'; node: Node }
  | { id: 'nodeTags'; node: Node }
  | { id: 'shareForm'; node?: Node; share?: Share }
  | { id: 'shareLog'; share: Share };

export type ScreenId = Screen['id'];
export type ScreenOf<K extends ScreenId> = Extract<Screen, { id: K }>;

/** What the visible pane wants the shared header to show. */
export interface Chrome {
  title: string;
  /** The title becomes a button. */
  onTitle?: () => void;
  /** The title switches spaces; a "▼" follows it. */
  switcher?: boolean;
  select?: { allOn: boolean; onCancel: () => void; onAll: () => void };
  /** A sort button replaces the header's tools. */
  sort?: { label: string; onOpen: () => void };
  note?: string;
  noteTone?: 'me' | 'other';
}

export type ToastKind = 'ok' | 'warn' | 'err';

export type AskMark = 'idle' | 'busy' | 'done';

/** The shared state and navigation every mobile screen reaches through `useMobile`. */
export interface MobileApi {
  me: AuthMe;
  /** Reads `/auth/me` again and replaces `me`. */
  reloadMe: () => Promise<void>;
  prefs: Preferences;
  patchPrefs: (next: Partial<Preferences>) => Promise<void>;
  toast: (text: string, kind?: ToastKind) => void;
  /** Resolves true for the ok button, false for 取消 or a back step. */
  confirm: (title: string, body: string, okLabel?: string, danger?: boolean) => Promise<boolean>;
  /** Resolves with the text as typed (untrimmed), or null for 取消 or a back step. */
  prompt: (title: string, value?: string, placeholder?: string, okLabel?: string) => Promise<string | null>;
  push: (screen: Screen) => void;
  pop: () => void;
  /**
   * Lets the top screen take a back step before it is popped (a picker shown in its place
   * closes first); answers the release. The newest holder is asked first.
   */
  holdBack: (step: () => boolean) => () => void;
  /**
   * Lets the top screen finish before a link or an opened share replaces it: the holder runs
   * `then` once it may go, or not at all when it stays (a refused save); answers the release.
   */
  holdLeave: (finish: (then: () => void) => void) => () => void;
  preview: (node: Node) => void;
  /** Pushes the editor, or says "在线编辑未开启" when the user may not edit online. */
  editOffice: (node: Node) => void;
  /** Opens the node's folder in its tab. */
  locate: (node: Node) => void;
  enterRoot: (id: string, name: string) => void;
  refreshFiles: () => void;
  /** Lists that show derived views reload when it changes. */
  listsEpoch: number;
  bumpLists: () => void;
  upload: UploadHandle;
  transfers: TransfersState;
  unreadNotes: number;
  refreshNotes: () => void;
  shareUnread: number;
  setShareUnread: (count: number) => void;
  askMark: AskMark;
  setAskMark: (mark: AskMark) => void;
  tags: UserTag[];
  reloadTags: () => void;
  goTab: (tab: TabKey) => void;
  /** Opens the shares overlay (on the sent shares unless told) and looks at the clipboard once. */
  openShares: (segment?: ShareSegment) => void;
}

/** The two lists of the shares overlay: the shares the user sent, and those shared with them. */
export type ShareSegment = 'sent' | 'inbox';

/** What every pane receives from the frame. */
export interface PaneProps {
  /** Visible and not covered by a screen or an overlay. */
  active: boolean;
  /** Sent whenever the pane becomes active or its header state changes. */
  onChrome: (chrome: Chrome) => void;
}

/** The handle the frame holds on the files pane. */
export interface FilesHandle {
  /** True when the pane consumed the back step. */
  back: () => boolean;
  enterRoot: (id: string, name: string) => void;
  locate: (node: Node) => Promise<void>;
  refresh: () => void;
}

export interface FilesPaneProps extends PaneProps {
  variant: 'personal' | 'team';
}

/** The handle of an overlay's pane: true when it consumed the back step. */
export interface BackHandle {
  back: () => boolean;
}

export interface AskPaneProps {
  active: boolean;
  /** The AI input gained (true) or lost (false) focus: the frame's keyboard mode. */
  onInputFocus: (focused: boolean) => void;
}

export interface SharesPaneProps {
  active: boolean;
  /** A share token to open at once (the offer the user accepted). */
  openedShare: string | null;
  /** The list to show, asked anew each time the overlay is opened (`seq` moves). */
  segment: { name: ShareSegment; seq: number };
}
