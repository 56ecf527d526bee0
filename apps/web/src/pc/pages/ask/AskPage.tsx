// The assistant as a page of the frame: a cited file opens in the preview pane, and the busy
// state goes to the frame, which marks the sidebar entry while the page works out of sight.

import { useCallback } from 'react';
import { messageOf, nodeApi, type EntityId } from '@harbex/core';
import { usePreview, useToastFn } from '../../../app/frame/FrameContext';
import { useKeptPage } from '../../frame/KeptPages';
import { AskView } from './AskView';

export function AskPage() {
  const toast = useToastFn();
  const preview = usePreview();
  const { onBusyChange } = useKeptPage();
  const openNode = useCallback(
    (id: EntityId) => {
      nodeApi.get(id).then(preview.open, (error: unknown) => toast(messageOf(error), 'err'));
    },
    [preview.open, toast],
  );
  return <AskView onOpenNode={openNode} onToast={toast} onBusyChange={onBusyChange} />;
}
