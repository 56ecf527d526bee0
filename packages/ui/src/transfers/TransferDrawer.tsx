// The transfer drawer: slides in over any page with the page's downloads, uploads and the
// service's tasks.

import { formatBytes as defaultFormatBytes, percent } from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { Drawer } from '../Drawer';
import { NameText, visibleName } from '../nameText';
import { LOCAL_ROW, type TransferEntry } from './entries';
import { ProgressBar, progressLabel } from './ProgressBar';

export interface TransferDrawerProps {
  open: boolean;
  onClose: () => void;
  entries: readonly TransferEntry[];
  onDownloadDone?: (entry: TransferEntry) => void;
  formatBytes?: (bytes: number) => string;
  onPauseUpload?: (localId: string) => void;
  /** 继续 of a paused upload and 重试 of a failed one. */
  onResumeUpload?: (localId: string) => void;
  onCancelUpload?: (localId: string) => void;
}

const STATUS_LABEL: Readonly<Record<string, string>> = {
  [TASK_STATUS.PENDING]: '排队中',
  [TASK_STATUS.IN_PROGRESS]: '进行中',
  [TASK_STATUS.DONE]: '已完成',
  [TASK_STATUS.FAILED]: '失败',
};

const STATUS_CLASS: Readonly<Record<string, string>> = {
  [TASK_STATUS.PENDING]: 'wait',
  [TASK_STATUS.IN_PROGRESS]: 'run',
  [TASK_STATUS.DONE]: 'ok',
  [TASK_STATUS.FAILED]: 'err',
};

function progressOf(task: TransferEntry['task']): number {
  const running = task.status !== TASK_STATUS.DONE && task.status !== TASK_STATUS.FAILED;
  if (task.type === LOCAL_ROW.DOWNLOAD && running && !((task.total ?? -1) > 0)) return 0;
  if (task.status === TASK_STATUS.DONE) return 100;
  return task.progress ?? percent(task.processed ?? 0, task.total ?? 0);
}

function DrawerEntry({
  entry,
  formatBytes,
  onDownloadDone,
  onPauseUpload,
  onResumeUpload,
  onCancelUpload,
}: { entry: TransferEntry; formatBytes: (bytes: number) => string } & Pick<
  TransferDrawerProps,
  'onDownloadDone' | 'onPauseUpload' | 'onResumeUpload' | 'onCancelUpload'
>) {
  const { task } = entry;
  const done = task.status === TASK_STATUS.DONE;
  const failed = task.status === TASK_STATUS.FAILED;
  const running = !done && !failed;
  const value = progressOf(task);
  const processed = task.processed ?? 0;
  const total = task.total ?? 0;
  const known = total >= 0 && task.total !== undefined;

  let line: string | null = null;
  if (task.type === 'pack') line = `${processed} / ${total} 个文件`;
  else if (task.type === LOCAL_ROW.DOWNLOAD) {
    // A failed download's bytes are no size of the file: the row says why it failed instead.
    if (failed) line = null;
    else line = known ? `${formatBytes(processed)} / ${formatBytes(total)}` : processed > 0 ? `${formatBytes(processed)} · 大小未知` : '准备下载';
  } else if (task.type === LOCAL_ROW.UPLOAD) line = done ? formatBytes(total) : `${value}%`;
  else if (running) line = `${value}%`;
  else if (total > 0) line = `${processed}/${total} 项`;

  const downloadNote = task.type === LOCAL_ROW.DOWNLOAD && running ? (known && total > 0 ? `${value}%` : '大小未知') : null;
  const failure = failed ? task.error_message || '失败' : null;

  return (
    <li className="tx-entry">
      <div className="tx-entry-head">
        <span className="tx-entry-name" title={visibleName(entry.name)}>
          <NameText name={entry.name} />
        </span>
        <span className={`tx-state ${entry.stateClass ?? STATUS_CLASS[task.status] ?? 'wait'}`}>
          {entry.stateLabel ?? STATUS_LABEL[task.status] ?? task.status}
        </span>
      </div>
      <ProgressBar value={value} label={progressLabel(entry.name)} />
      <div className="tx-entry-foot">
        {line !== null && <span className="tx-line">{line}</span>}
        {entry.hint && <span className="tx-hint">{entry.hint}</span>}
        {downloadNote && <span className="tx-hint">{downloadNote}</span>}
        {entry.canPause && onPauseUpload && (
          <button type="button" className="tx-act" onClick={() => onPauseUpload(entry.localId)}>
            暂停
          </button>
        )}
        {entry.canResume && onResumeUpload && (
          <button type="button" className="tx-act" onClick={() => onResumeUpload(entry.localId)}>
            继续
          </button>
        )}
        {entry.canRetry && onResumeUpload && (
          <button type="button" className="tx-act" onClick={() => onResumeUpload(entry.localId)}>
            重试
          </button>
        )}
        {entry.canCancel && onCancelUpload && (
          <button type="button" className="tx-act" onClick={() => onCancelUpload(entry.localId)}>
            取消
          </button>
        )}
        {done && entry.url && onDownloadDone && (
          <button type="button" className="tx-act" onClick={() => onDownloadDone(entry)}>
            下载
          </button>
        )}
        {failure && (
          <span className="tx-error" title={failure}>
            {failure}
          </span>
        )}
      </div>
    </li>
  );
}

export function TransferDrawer(props: TransferDrawerProps) {
  if (!props.open) return null;
  return <OpenDrawer {...props} />;
}

function OpenDrawer({ onClose, entries, onDownloadDone, formatBytes = defaultFormatBytes, onPauseUpload, onResumeUpload, onCancelUpload }: TransferDrawerProps) {
  return (
    <Drawer title="传输中心" onClose={onClose}>
      {entries.length === 0 ? (
        <div className="tx-empty">暂无传输任务</div>
      ) : (
        <ul className="tx-entries">
          {entries.map((entry) => (
            <DrawerEntry
              key={`${entry.task.type}:${entry.localId}`}
              entry={entry}
              formatBytes={formatBytes}
              onDownloadDone={onDownloadDone}
              onPauseUpload={onPauseUpload}
              onResumeUpload={onResumeUpload}
              onCancelUpload={onCancelUpload}
            />
          ))}
        </ul>
      )}
    </Drawer>
  );
}
