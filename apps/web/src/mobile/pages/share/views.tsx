// The stack's share screens, as the frame pushes them.

import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { ShareFormScreen } from './ShareFormScreen';
import { ShareLogScreen } from './ShareLogScreen';

export function ShareFormScreenView({ screen }: { screen: ScreenOf<'shareForm'> }) {
  const { pop } = useMobile();
  return <ShareFormScreen node={screen.node} share={screen.share} onBack={pop} />;
}

export function ShareLogScreenView({ screen }: { screen: ScreenOf<'shareLog'> }) {
  const { pop } = useMobile();
  return <ShareLogScreen share={screen.share} onBack={pop} />;
}
