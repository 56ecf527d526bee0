// The follows page in the frame: opening a file previews it, a folder is located in its drive or
// space.

import type { Node } from '@harbex/core';
import { useNodeActions } from '../../../app/files/useNodeActions';
import { useToastFn } from '../../../app/frame/FrameContext';
import { FollowsView } from './FollowsView';

export function FollowsPage() {
  const actions = useNodeActions();
  const open = (node: Node) => (node.node_type === 1 ? void actions.locate(node) : actions.open(node));
  return <FollowsView onOpen={open} onToast={useToastFn()} />;
}
