// One mobile screen as the mobile frame sees it; the frame draws the chrome from these facts.

import type { ComponentType } from 'react';
import type { NavKey } from '@harbex/ui';

export interface MobileScreen {
  View: ComponentType;
  /** The title in the screen's bar. */
  title: string;
  /** Location hashes that open the screen. */
  routes?: readonly string[];
  /** One of the tab bar's entries. */
  tab?: boolean;
}

export type MobileScreens = Readonly<Partial<Record<NavKey, MobileScreen>>>;
