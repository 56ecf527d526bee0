export { progressLabel } from './ProgressBar';
export { downloadLine, downloadPercent } from './downloadFace';
export { activeTransferCount, buildTransferEntries, isActiveTask, LOCAL_ROW, TASK_LABEL, taskLabel, type TransferEntry } from './entries';
export { TransferDrawer, type TransferDrawerProps } from './TransferDrawer';
export { TRANSFERS_NOTE, TransfersView, type TransferFilter, type TransfersViewProps } from './TransfersView';
export { uploadActions, uploadRunning, uploadState, type StateFace, type UploadActionKind, type UploadRowAction } from './uploadState';
export { useNativeDownloads } from './useNativeDownloads';
export { PACK_EXPIRED, TASK_PAGE_SIZE, TASK_POLL_MS, useTransfers, type TransferApis, type TransfersState } from './useTransfers';
