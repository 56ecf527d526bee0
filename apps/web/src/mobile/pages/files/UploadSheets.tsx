// The two stops of an upload batch before it starts: the cellular bar that holds a large batch,
// and the confirmation sheet whose target folder can still be changed.

import { visibleName } from '@harbex/ui';
import { Sheet } from '../../ui';
import { cellularText, confirmText, type Pending } from './uploadJob';

export function CellularBar({ job, onDrop, onGo }: { job: Pending; onDrop: () => void; onGo: () => void }) {
  return (
    <div className="m-files-bar m-cellular" role="alertdialog" aria-label="移动网络提醒">
      <span className="m-cellular-text">{cellularText(job.picks)}</span>
      <button type="button" className="m-btn" onClick={onDrop}>
        仅 Wi-Fi 再继续
      </button>
      <button type="button" className="m-btn primary" onClick={onGo}>
        继续
      </button>
    </div>
  );
}

export interface ConfirmUploadProps {
  job: Pending;
  blocked: string | null;
  onRetarget: () => void;
  onCancel: () => void;
  onStart: () => void;
}

export function ConfirmUpload({ job, blocked, onRetarget, onCancel, onStart }: ConfirmUploadProps) {
  return (
    <Sheet title="确认上传" onClose={onCancel} className="m-upload-confirm">
      {blocked && (
        <div className="m-files-banner warn" role="alert">
          {blocked}
        </div>
      )}
      <p className="m-upload-summary">{visibleName(confirmText(job))}</p>
      <button type="button" className="m-btn ghost block" onClick={onRetarget}>
        改目标目录
      </button>
      <div className="m-files-buttons">
        <button type="button" className="m-btn" onClick={onCancel}>
          取消
        </button>
        <button type="button" className="m-btn primary" onClick={onStart}>
          开始上传
        </button>
      </div>
    </Sheet>
  );
}
