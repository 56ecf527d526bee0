// The transfer center page: the page's downloads and uploads beside the service's tasks, under
// four filters.

import { useState, type ReactNode } from 'react';
import {
  formatBytes as defaultFormatBytes,
  formatRelative,
  isDone,
  percent,
  speedLabel,
  uploadProgress,
  uploadShownBytes,
  type NativeDownload,
  type Task,
  type UploadTask,
} from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { LineIcon } from '../icons';
import { NameText, visibleName } from '../nameText';
import { downloadLine, downloadPercent } from './downloadFace';
import { taskLabel } from './entries';
import { uploadActions, uploadRunning, uploadState, type UploadActionKind } from './uploadState';
import { ProgressBar, progressLabel } from './ProgressBar';

export { uploadState } from './uploadState';

export type TransferFilter = 'all' | 'upload' | 'download' | 'other';

export interface TransfersViewProps {
  server: readonly Task[];
  uploads: readonly UploadTask[];
  downloads: readonly NativeDownload[];
  loading?: boolean;
  error?: string | null;
  onDownloadPack?: (taskId: string) => void;
  onClearUploads?: () => void;
  onClearDownloads?: () => void;
  onRemoveTask?: (taskId: string) => void;
  onClearTasks?: () => void;
  removing?: boolean;
  formatBytes?: (bytes: number) => string;
  onPauseUpload?: (localId: string) => void;
  /** 继续 of a paused upload and 重试 of a failed one. */
  onResumeUpload?: (localId: string) => void;
  onCancelUpload?: (localId: string) => void;
}

export const TRANSFERS_NOTE =
  '未完成的上传会保留 24 小时，退出后重新选择同一个文件即可继续。下载只在本次打开期间可见。「其它任务」会保留到下次打开。';

const FILTERS: readonly { key: TransferFilter; label: string; title?: string }[] = [
  { key: 'all', label: '全部' },
  { key: 'upload', label: '上传' },
  { key: 'download', label: '下载' },
  { key: 'other', label: '其它任务', title: '创建副本、批量操作、清空回收站' },
];

const EMPTY: Record<TransferFilter, string> = {
  all: '暂无传输任务',
  upload: '暂无上传',
  download: '暂无下载',
  other: '没有创建副本、批量操作或清空回收站的任务',
};

const CLEAR_LABEL: Record<TransferFilter, string> = {
  all: '清除已完成',
  upload: '清除已完成的上传',
  download: '清除已完成的下载',
  other: '清除已完成记录',
};

const TASK_STATE: Readonly<Record<string, string>> = {
  [TASK_STATUS.PENDING]: '排队中',
  [TASK_STATUS.IN_PROGRESS]: '进行中',
  [TASK_STATUS.DONE]: '已完成',
  [TASK_STATUS.FAILED]: '失败',
};

const taskFinished = (t: Task) => t.status === TASK_STATUS.DONE || t.status === TASK_STATUS.FAILED;

const ICONS: Readonly<Record<string, ReactNode>> = {
  upload: <path d="M12 16V5M7.5 9.5 12 5l4.5 4.5M5 19.5h14" />,
  download: <path d="M12 4.5v11M7.5 11l4.5 4.5 4.5-4.5M5 19.5h14" />,
  pack: <path d="M4.5 7.5 12 4l7.5 3.5v9L12 20l-7.5-3.5zM4.5 7.5 12 11l7.5-3.5M12 11v9" />,
  copy: <path d="M8.5 8.5h10v11h-10zM5.5 15.5v-11h10" />,
  trash_empty: <path d="M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5" />,
  batch: <path d="M4.5 6h15M4.5 12h15M4.5 18h15" />,
};

function RowIcon({ kind }: { kind: string }) {
  return (
    <span className={`tx-icon tx-icon-${ICONS[kind] ? kind : 'batch'}`}>
      <LineIcon size={20}>{ICONS[kind] ?? ICONS.batch}</LineIcon>
    </span>
  );
}


function Row({
  icon,
  name,
  state,
  stateClass,
  percentText,
  value,
  moving,
  children,
}: {
  icon: string;
  name: string;
  state: string;
  stateClass: string;
  percentText?: string;
  value: number;
  moving?: boolean;
  children: ReactNode;
}) {
  return (
    <li className="tx-row">
      <RowIcon kind={icon} />
      <div className="tx-main">
        <div className="tx-row-head">
          <span className="tx-name" title={visibleName(name)}>
            <NameText name={name} />
          </span>
          <span className={`tx-state ${stateClass}`}>{state}</span>
          {percentText && <span className="tx-percent">{percentText}</span>}
        </div>
        <ProgressBar value={value} moving={moving} label={progressLabel(name)} />
        <div className="tx-row-foot">{children}</div>
      </div>
    </li>
  );
}

export function TransfersView({
  server,
  uploads,
  downloads,
  loading,
  error,
  onDownloadPack,
  onClearUploads,
  onClearDownloads,
  onRemoveTask,
  onClearTasks,
  removing,
  formatBytes = defaultFormatBytes,
  onPauseUpload,
  onResumeUpload,
  onCancelUpload,
}: TransfersViewProps) {
  const [filter, setFilter] = useState<TransferFilter>('all');
  const uploadHandlers: Record<UploadActionKind, ((localId: string) => void) | undefined> = {
    pause: onPauseUpload,
    resume: onResumeUpload,
    retry: onResumeUpload,
    cancel: onCancelUpload,
  };

  const packs = server.filter((t) => t.type === 'pack');
  const others = server.filter((t) => t.type !== 'pack');
  const rows = {
    all: { downloads, uploads, tasks: server },
    upload: { downloads: [], uploads, tasks: [] },
    download: { downloads, uploads: [], tasks: packs },
    other: { downloads: [], uploads: [], tasks: others },
  } satisfies Record<TransferFilter, { downloads: readonly NativeDownload[]; uploads: readonly UploadTask[]; tasks: readonly Task[] }>;
  const count = (f: TransferFilter) => rows[f].downloads.length + rows[f].uploads.length + rows[f].tasks.length;

  const finishedUploads = uploads.filter(isDone).length;
  const finishedDownloads = downloads.filter((d) => d.status !== 'in_progress').length;
  const finishedTasks = server.filter(taskFinished).length;
  const clearable: Record<TransferFilter, number> = {
    all: finishedUploads + finishedDownloads + finishedTasks,
    upload: finishedUploads,
    download: finishedDownloads,
    other: finishedTasks,
  };
  const clear = () => {
    if ((filter === 'all' || filter === 'upload') && finishedUploads > 0) onClearUploads?.();
    if ((filter === 'all' || filter === 'download') && finishedDownloads > 0) onClearDownloads?.();
    if ((filter === 'all' || filter === 'other') && finishedTasks > 0) onClearTasks?.();
  };

  const shown = rows[filter];
  const total = count(filter);

  return (
    <section className="tx-view">
      <p className="tx-note">{TRANSFERS_NOTE}</p>
      <div className="tx-bar">
        <div className="tx-filters" role="tablist">
          {FILTERS.map((f) => (
            <button
              key={f.key}
              type="button"
              role="tab"
              aria-selected={filter === f.key}
              className={`tx-filter${filter === f.key ? ' on' : ''}`}
              title={f.title}
              onClick={() => setFilter(f.key)}
            >
              {f.label}
              {count(f.key) > 0 && <span className="tx-count">{count(f.key)}</span>}
            </button>
          ))}
        </div>
        {clearable[filter] > 0 && (
          <button type="button" className="btn" disabled={removing} onClick={clear}>
            {CLEAR_LABEL[filter]}
          </button>
        )}
      </div>
      {error && <div className="tx-error-strip">{error}</div>}
      {total === 0 ? (
        <div className="tx-empty">{loading ? '加载中…' : EMPTY[filter]}</div>
      ) : (
        <ul className="tx-rows">
          {shown.downloads.map((d) => {
            const running = d.status === 'in_progress';
            const known = d.totalBytes >= 0;
            const value = downloadPercent(d);
            const line = downloadLine(d, formatBytes);
            return (
              <Row
                key={`dl:${d.id}`}
                icon="download"
                name={d.name}
                state={running ? '下载中' : d.status === 'done' ? '已完成' : '失败'}
                stateClass={running ? 'run' : d.status === 'done' ? 'ok' : 'err'}
                percentText={running && known ? `${value}%` : undefined}
                value={value}
                moving={running}
              >
                <span className="tx-line">{line}</span>
                {running && <span className="tx-hint">{speedLabel(d.speedBps, true)}</span>}
                {d.status === 'failed' && <span className="tx-error">{d.error || '下载失败'}</span>}
              </Row>
            );
          })}
          {shown.uploads.map((u) => {
            const face = uploadState(u);
            const value = uploadProgress(u);
            const running = uploadRunning(u);
            return (
              <Row
                key={`up:${u.localId}`}
                icon="upload"
                name={u.name}
                state={face.label}
                stateClass={face.cls}
                percentText={isDone(u) || u.error ? undefined : `${value}%`}
                value={value}
                moving={running}
              >
                <span className="tx-line">
                  {formatBytes(uploadShownBytes(u))} / {formatBytes(u.size)}
                </span>
                {running && <span className="tx-hint">{speedLabel(u.speedBps, true)}</span>}
                {u.error && <span className="tx-error">{u.error}</span>}
                {uploadActions(u).map((action) => {
                  const run = uploadHandlers[action.kind];
                  return (
                    run && (
                      <button key={action.kind} type="button" className="tx-act" onClick={() => run(u.localId)}>
                        {action.label}
                      </button>
                    )
                  );
                })}
              </Row>
            );
          })}
          {shown.tasks.map((t) => {
            const done = t.status === TASK_STATUS.DONE;
            const failed = t.status === TASK_STATUS.FAILED;
            const value = done ? 100 : (t.progress ?? percent(t.processed ?? 0, t.total ?? 0));
            const totalItems = t.total ?? 0;
            return (
              <Row
                key={`task:${t.task_id}`}
                icon={t.type}
                name={`${taskLabel(t.type)}${totalItems > 0 ? ` · ${totalItems} 项` : ''}`}
                state={TASK_STATE[t.status] ?? t.status}
                stateClass={done ? 'ok' : failed ? 'err' : t.status === TASK_STATUS.PENDING ? 'wait' : 'run'}
                percentText={`${t.progress ?? percent(t.processed ?? 0, t.total ?? 0)}%`}
                value={value}
                moving={!done && !failed}
              >
                <span className="tx-line">{formatRelative(t.created_at)}</span>
                {failed ? (
                  <span className="tx-error">{t.error_message || '任务失败'}</span>
                ) : (
                  <span className="tx-line">
                    {t.processed ?? 0}/{totalItems}
                  </span>
                )}
                {done && t.type === 'pack' && onDownloadPack && (
                  <button type="button" className="tx-act" onClick={() => onDownloadPack(t.task_id)}>
                    下载压缩包
                  </button>
                )}
                {taskFinished(t) && onRemoveTask && (
                  <button type="button" className="tx-act" disabled={removing} onClick={() => onRemoveTask(t.task_id)}>
                    删除记录
                  </button>
                )}
              </Row>
            );
          })}
        </ul>
      )}
    </section>
  );
}
