// The mobile interface's frame: the registered screen for the current key, or the start card
// while no screen is registered.

import { useState } from 'react';
import type { NavKey } from '@harbex/ui';
import { useProductName } from '../productName';
import { SCREENS } from './pages/registry';
import type { MobileScreens } from './pages/types';

export function MobileFrame({ screens = SCREENS, initial = 'files' }: { screens?: MobileScreens; initial?: NavKey }) {
  const name = useProductName();
  const [key] = useState<NavKey>(initial);
  const screen = screens[key];
  return (
    <main data-interface="mobile" className="m-frame">
      <h1>{screen?.title ?? name}</h1>
      {screen ? <screen.View /> : <p>移动界面</p>}
    </main>
  );
}
