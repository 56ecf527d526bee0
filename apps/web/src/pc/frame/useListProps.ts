// The presentation and the actions every file list of the frame shares, so that a page adds only
// what is its own.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import type { FileListCommonProps, FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../app/files/useNodeActions';
import { useSignedIn } from '../../app/frame/FrameContext';
import { useDownloads } from '../../app/transfers/useDownloads';
import { useListPresentation } from './PcFrameContext';

export type SharedListProps = Pick<FileListCommonProps<Node>, 'mode' | 'checked' | 'onCheckedChange' | 'density' | 'tagColors' | 'viewerId'>;

export function useListProps(): { list: SharedListProps; actions: FileRowActions<Node> } {
  const { mode, checked, setChecked, density, tagColors } = useListPresentation();
  const { me } = useSignedIn();
  const nodes = useNodeActions();
  const downloads = useDownloads();
  const list = useMemo(
    () => ({ mode, checked, onCheckedChange: setChecked, density, tagColors, viewerId: me.id }),
    [mode, checked, setChecked, density, tagColors, me.id],
  );
  const actions = useMemo<FileRowActions<Node>>(
    () => ({ onOpen: nodes.open, onDownload: downloads.download, onToggleStar: (n) => void nodes.star(n) }),
    [nodes, downloads],
  );
  return { list, actions };
}
