// The side panels beside the page: the preview of the file the user opened.

import { usePreview } from '../../app/frame/FrameContext';
import { useDownloads } from '../../app/transfers/useDownloads';
import { PreviewPane } from '../panels/preview';

export function FramePanels() {
  const preview = usePreview();
  const { download } = useDownloads();
  if (!preview.node) return null;
  return <PreviewPane node={preview.node} onClose={preview.close} onDownload={download} />;
}
