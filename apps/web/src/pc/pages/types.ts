// One wide-screen page as the frame sees it. The frame draws the chrome from these facts and
// never branches on a page's key.

import type { ComponentType } from 'react';
import type { AuthMe, Space } from '@harbex/core';
import type { FilesState } from '../../app/files/useFiles';
import type { SharesTab } from '../../app/share/useSharesState';

/** What the facts of a page may depend on while it is shown. */
export interface PageFacts {
  space: Space | null;
}

/** Who and where the user is: a page that cannot serve them is hidden and unreachable. */
export interface HostFacts {
  me: AuthMe;
  im: boolean;
  inShell: boolean;
}

export interface PageEntering {
  folder: FilesState;
  space: Space | null;
  reloadTasks: () => void;
  /** Back to "我的文件" when the browser is inside a space. */
  leaveSpaceRoot: () => void;
  /** The shares section: its tab, and a look at the clipboard for a copied link. */
  shares?: { show: (tab: SharesTab) => void; look: () => void };
}

export interface PcPage {
  /** The page's view; it reaches what it needs through the frame's hooks. */
  View: ComponentType;
  /** Location hashes that open the page (the in-app deep links). */
  routes?: readonly string[];
  /** The page is the folder browser: the crumbs are the folder path, and uploads and drops go into it. */
  browses?: (facts: PageFacts) => boolean;
  /** The list or grid switch is offered. */
  modes?: (facts: PageFacts) => boolean;
  /** "上传到此空间" in the toolbar while the folder may be written to. */
  uploadHere?: (facts: PageFacts) => boolean;
  hiddenFor?: (host: HostFacts) => boolean;
  /**
   * Once first shown the page stays mounted and is only hidden while another page is on screen,
   * so that work it runs (an answer being written) survives navigation. Its view learns whether
   * it is on screen, and reports when it is busy, through `useKeptPage`.
   */
  keepMounted?: boolean;
  /** What choosing the page does besides showing it; by default the browser leaves any space. */
  enter?: (entering: PageEntering) => void;
}
