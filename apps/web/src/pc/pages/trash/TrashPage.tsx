// The trash in the frame: loaded again whenever the frame's lists go stale (a realtime change,
// another page's action) without remounting, so that a batch under way keeps its selection and
// its report; deleting for good reads the quota again.

import { useConfirm, useLists, useSignedIn, useToastFn } from '../../../app/frame/FrameContext';
import { useListPresentation } from '../../frame/PcFrameContext';
import { TrashView } from './TrashView';

export function TrashPage() {
  const { epoch } = useLists();
  const { reread } = useSignedIn();
  const { tagColors } = useListPresentation();
  return <TrashView epoch={epoch} onToast={useToastFn()} onConfirm={useConfirm()} onQuotaChange={reread} tagColors={tagColors} />;
}
