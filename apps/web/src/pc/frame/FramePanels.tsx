// The side panels beside the page: the preview of the file the user opened.

import { canOfficeEdit } from '@harbex/core';
import { usePreview, useSignedIn } from '../../app/frame/FrameContext';
import { useDownloads } from '../../app/transfers/useDownloads';
import { PreviewPane } from '../panels/preview';
import { useFrameDialogs } from './PcFrameContext';

export function FramePanels() {
  const preview = usePreview();
  const { download } = useDownloads();
  const { me } = useSignedIn();
  const { editOffice } = useFrameDialogs();
  if (!preview.node) return null;
  const editable = me.office_edit === 'enabled' && canOfficeEdit(preview.node);
  return <PreviewPane node={preview.node} onClose={preview.close} onDownload={download} onEdit={editable ? editOffice : undefined} />;
}
