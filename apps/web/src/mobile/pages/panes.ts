// The panes, overlays and frame-wide layers the mobile frame mounts, each owned by its feature
// folder. An entry is added here once its piece exists; a tab or an overlay without its pane is
// not offered.

import type { ComponentType, ForwardRefExoticComponent, RefAttributes } from 'react';
import type { ScreenWatermark } from '@harbex/core';
import { LazyAskPane } from './ask';
import { FilesPane } from './files';
import { HomePane } from './home';
import { ForcedEmailBind, MinePane } from './mine';
import { PublicShare, SharesPane } from './share';
import { Watermark } from './watermark';
import type { AskPaneProps, BackHandle, FilesHandle, FilesPaneProps, PaneProps, SharesPaneProps } from '../frame/types';

export interface Panes {
  home?: ComponentType<PaneProps>;
  files?: ForwardRefExoticComponent<FilesPaneProps & RefAttributes<FilesHandle>>;
  mine?: ComponentType<PaneProps>;
  ask?: ForwardRefExoticComponent<AskPaneProps & RefAttributes<BackHandle>>;
  shares?: ForwardRefExoticComponent<SharesPaneProps & RefAttributes<BackHandle>>;
  /** The tenant's screen watermark over the whole interface. */
  watermark?: ComponentType<{ policy?: ScreenWatermark }>;
  /** The locked e-mail binding, mounted while the signed-in user must bind an address. */
  emailBind?: ComponentType;
  /** The public share page the sign-in gate shows for a share address without a session. */
  publicShare?: ComponentType<{ token: string; embedded?: boolean; onExit?: () => void }>;
}

export const PANES: Panes = {
  home: HomePane,
  files: FilesPane,
  mine: MinePane,
  emailBind: ForcedEmailBind,
  ask: LazyAskPane,
  shares: SharesPane,
  watermark: Watermark,
  publicShare: PublicShare,
};
