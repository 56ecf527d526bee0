// What binding the address would fold into the organisation: the personal drive it already owns.

import { formatBytes, formatDateTime, type MergePreview, type MergePreviewItem } from '@harbex/core';
import { NameText } from '@harbex/ui';
import { Sheet } from '../../ui/Sheet';

export interface MergeDialogProps {
  preview: MergePreview;
  busy: boolean;
  onBack: () => void;
  onConfirm: () => void;
}

function itemLine(item: MergePreviewItem): string {
  const place = item.trash ? `${item.path} · 回收站` : item.path;
  return [place, item.folder ? '文件夹' : formatBytes(item.size), formatDateTime(item.updated_at)].join(' · ');
}

export function MergeDialog({ preview, busy, onBack, onConfirm }: MergeDialogProps) {
  return (
    <Sheet title="个人盘内容" onClose={() => !busy && onBack()} maskClosable={false} className="m-merge">
      {preview.message && <p className="m-merge-message">{preview.message}</p>}
      <p className="m-merge-sum">{`${preview.count} 项 · ${formatBytes(preview.used_bytes)}`}</p>
      <ul className="m-merge-items">
        {preview.items.map((item, i) => (
          <li key={`${item.path}:${i}`} className="m-merge-item">
            <span className="m-merge-name">
              <NameText name={item.name} />
            </span>
            <span className="m-merge-line">{itemLine(item)}</span>
          </li>
        ))}
      </ul>
      {preview.truncated && <p className="m-merge-more">{`还有更多，这里只列出前 ${preview.items.length} 项。`}</p>}
      <div className="m-sheet-buttons">
        <button type="button" className="m-btn" disabled={busy} onClick={onBack}>
          返回
        </button>
        <button type="button" className="m-btn primary" disabled={busy} onClick={onConfirm}>
          {busy ? '并入中…' : '确认并入'}
        </button>
      </div>
    </Sheet>
  );
}
