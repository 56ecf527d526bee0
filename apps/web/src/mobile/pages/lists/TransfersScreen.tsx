// The downloads and uploads of this page and the service's background tasks (except packing,
// which the phone never starts), each with its state and progress; finished ones can be cleared
// together.

import { useEffect, useState } from 'react';
import {
  clearFinishedNativeDownloads,
  messageOf,
  speedLabel,
  uploadFailed,
  uploadProgress,
  type NativeDownload,
  type Task,
  type UploadTask,
} from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import {
  NameText,
  downloadLine,
  downloadPercent,
  isActiveTask,
  progressLabel,
  taskLabel,
  uploadActions,
  uploadRunning,
  uploadState,
  useNativeDownloads,
  visibleName,
  type UploadActionKind,
} from '@harbex/ui';
import { resumeUploadTask } from '../../../app/transfers/useTransferCenter';
import { useMobile } from '../../frame/MobileContext';
import { EmptyState, Page, Seg, type SegOption } from '../../ui';
import './lists.css';

type Filter = 'all' | 'upload' | 'download' | 'other';

const FILTERS: readonly SegOption<Filter>[] = [
  { id: 'all', label: '全部' },
  { id: 'upload', label: '上传' },
  { id: 'download', label: '下载' },
  { id: 'other', label: '其它' },
];

const uploadFinished = (u: UploadTask) => u.status === 'done' || u.status === 'instant';
const taskFinished = (t: Task) => t.status === TASK_STATUS.DONE || t.status === TASK_STATUS.FAILED;

function uploadLine(u: UploadTask): string {
  if (uploadFinished(u)) return '已完成';
  if (uploadFailed(u)) return u.error || '失败';
  if (u.status === 'paused') return '已暂停';
  return speedLabel(u.speedBps, uploadRunning(u)) || uploadState(u).label;
}

function downloadText(d: NativeDownload): string {
  if (d.status === 'done') return `已完成 · ${downloadLine(d)}`;
  if (d.status === 'failed') return d.error || '下载失败';
  const speed = speedLabel(d.speedBps, true);
  return speed ? `${downloadLine(d)} · ${speed}` : downloadLine(d);
}

function taskLine(t: Task): string {
  if (t.status === TASK_STATUS.DONE) return '已完成';
  if (t.status === TASK_STATUS.FAILED) return t.error_message || '失败';
  if (isActiveTask(t)) return '进行中';
  return t.status;
}

/** A row's bar, named after what it measures, as the wide transfer list names its bars. */
function Bar({ value, label, bad = false }: { value: number; label: string; bad?: boolean }) {
  return (
    <span className={bad ? 'm-bar bad' : 'm-bar'} role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={value}>
      <span className="m-bar-fill" style={{ width: `${value}%` }} />
    </span>
  );
}

export function TransfersScreen({ onBack }: { onBack: () => void }) {
  const { upload, transfers, toast } = useMobile();
  const [filter, setFilter] = useState<Filter>('all');
  const refreshTasks = transfers.refresh;

  useEffect(() => {
    void refreshTasks();
  }, [refreshTasks]);

  const allDownloads = useNativeDownloads();
  const downloads = filter === 'all' || filter === 'download' ? allDownloads : [];
  const uploads = filter === 'all' || filter === 'upload' ? upload.tasks : [];
  const tasks = filter === 'all' || filter === 'other' ? transfers.items.filter((t) => t.type !== 'pack') : [];
  const anyFinished =
    allDownloads.some((d) => d.status !== 'in_progress') ||
    upload.tasks.some(uploadFinished) ||
    transfers.items.some((t) => t.type !== 'pack' && taskFinished(t));

  const resume = async (localId: string) => {
    const failure = await resumeUploadTask(upload, localId);
    if (failure) toast(failure, 'err');
  };

  const clearFinished = async () => {
    clearFinishedNativeDownloads();
    upload.clearFinished();
    try {
      await transfers.clearFinished();
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  };

  const runUploadAction = (kind: UploadActionKind, localId: string) => {
    if (kind === 'pause') upload.pause(localId);
    else if (kind === 'cancel') upload.cancel(localId);
    else void resume(localId);
  };

  const extra = anyFinished ? (
    <button type="button" className="m-head-btn" onClick={() => void clearFinished()}>
      清除已完成
    </button>
  ) : null;

  return (
    <Page title="传输" onBack={onBack} extra={extra} className="m-list-screen">
      <div className="m-seg-wrap">
        <Seg value={filter} options={FILTERS} onChange={setFilter} label="传输" />
      </div>
      {downloads.length === 0 && uploads.length === 0 && tasks.length === 0 ? (
        <EmptyState text="没有传输任务" />
      ) : (
        <ul className="m-transfer-list">
          {downloads.map((d) => (
            <li key={d.id} className="m-transfer">
              <span className="m-transfer-mark" aria-hidden="true">
                ↓
              </span>
              <span className="m-transfer-text">
                <span className="m-transfer-name"><NameText name={d.name} /></span>
                <span className="m-transfer-line">{downloadText(d)}</span>
                <Bar value={downloadPercent(d)} label={progressLabel(d.name)} bad={d.status === 'failed'} />
              </span>
            </li>
          ))}
          {uploads.map((u) => (
            <li key={u.localId} className="m-transfer">
              <span className="m-transfer-mark" aria-hidden="true">
                ↑
              </span>
              <span className="m-transfer-text">
                <span className="m-transfer-name"><NameText name={u.name} /></span>
                <span className="m-transfer-line">{uploadLine(u)}</span>
                <Bar value={uploadFinished(u) ? 100 : uploadProgress(u)} label={progressLabel(u.name)} bad={uploadFailed(u)} />
              </span>
              {uploadActions(u).map((action) => (
                <button
                  key={action.kind}
                  type="button"
                  className={action.kind === 'cancel' ? 'm-chip-btn danger' : 'm-chip-btn'}
                  aria-label={`${action.label} ${visibleName(u.name)}`}
                  onClick={() => runUploadAction(action.kind, u.localId)}
                >
                  {action.label}
                </button>
              ))}
            </li>
          ))}
          {tasks.map((t) => (
            <li key={t.task_id} className="m-transfer">
              <span className="m-transfer-mark" aria-hidden="true">
                ↻
              </span>
              <span className="m-transfer-text">
                <span className="m-transfer-name">{(t.total ?? 0) > 0 ? `${taskLabel(t.type)} · ${t.total} 项` : taskLabel(t.type)}</span>
                <span className="m-transfer-line">{taskLine(t)}</span>
                <Bar value={t.status === TASK_STATUS.DONE ? 100 : 0} label={progressLabel(taskLabel(t.type))} />
              </span>
            </li>
          ))}
        </ul>
      )}
    </Page>
  );
}
