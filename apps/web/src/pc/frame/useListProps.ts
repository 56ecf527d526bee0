// The presentation and the actions every file list of the frame shares, so that a page adds only
// what is its own.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import type { FileListCommonProps, FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../app/files/useNodeActions';
import { useSendToChat } from '../../app/files/useSendToChat';
import { useNavigator, useSignedIn, useToastFn } from '../../app/frame/FrameContext';
import { useDownloads } from '../../app/transfers/useDownloads';
import { useFrameDialogs, useListPresentation } from './PcFrameContext';
import { useRowDialogs } from '../tags/RowDialogs';
import { useCollaboratorsDialog } from '../collaborators';

export type SharedListProps = Pick<FileListCommonProps<Node>, 'mode' | 'checked' | 'onCheckedChange' | 'density' | 'tagColors' | 'viewerId'>;

export function useListProps(): { list: SharedListProps; actions: FileRowActions<Node> } {
  const { mode, checked, setChecked, density, tagColors } = useListPresentation();
  const { me } = useSignedIn();
  const nodes = useNodeActions();
  const downloads = useDownloads();
  const chat = useSendToChat();
  const navigator = useNavigator();
  const { editOffice } = useFrameDialogs();
  const rowDialogs = useRowDialogs();
  const openCollaborators = useCollaboratorsDialog();
  const toast = useToastFn();
  const officeEdit = me.office_edit === 'enabled';
  const list = useMemo(
    () => ({ mode, checked, onCheckedChange: setChecked, density, tagColors, viewerId: me.id }),
    [mode, checked, setChecked, density, tagColors, me.id],
  );
  const actions = useMemo<FileRowActions<Node>>(
    () => ({
      onOpen: nodes.open,
      onDownload: downloads.download,
      onToggleStar: (n) => void nodes.star(n),
      onComments: (n) => navigator.openComments(n),
      onShare: (n) => navigator.openShare(n),
      ...(officeEdit ? { onOfficeEdit: editOffice } : {}),
      ...(chat.send ? { onSendToChat: chat.send } : {}),
      onVersions: rowDialogs.versions,
      onTags: rowDialogs.tags,
      onCollaborators: openCollaborators,
      // An inline rename the list refuses says why (an empty name, a forbidden character, too long).
      onRenameNotice: toast,
    }),
    [nodes, downloads, officeEdit, editOffice, navigator, chat, rowDialogs.versions, rowDialogs.tags, openCollaborators, toast],
  );
  return { list, actions };
}
