// The follows page in the frame: opening a file previews it, a folder is located in its drive or
// space.

import { useNodeActions } from '../../../app/files/useNodeActions';
import { useToastFn } from '../../../app/frame/FrameContext';
import { FollowsView } from './FollowsView';

export function FollowsPage() {
  const actions = useNodeActions();
  return <FollowsView onOpen={actions.openListed} onToast={useToastFn()} />;
}
