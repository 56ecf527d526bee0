// "团队空间": the list of spaces, or the folder browser inside the chosen one.

import { useCallback } from 'react';
import { formatBytes, type Space } from '@harbex/core';
import { useLists, useSignedIn, useToastFn } from '../../../app/frame/FrameContext';
import { useSpaceBrowsing } from '../../frame/PcFrameContext';
import { FolderPage } from '../files';
import { SpacesView } from './SpacesView';

export function TeamsPage() {
  const { space, enter, setCount } = useSpaceBrowsing();
  const { epoch } = useLists();
  const toast = useToastFn();
  const { me } = useSignedIn();
  const ready = useCallback((list: Space[]) => setCount(list.length), [setCount]);
  if (space) return <FolderPage />;
  return <SpacesView onEnter={enter} onReady={ready} onToast={toast} formatBytes={formatBytes} epoch={epoch} meId={me.id} />;
}
