export { collectConflicts, isSaveCancelled, overwriteAllowed, SaveCancelled, SAVE_CANCELLED, type ConflictChoice, type IncomingKind } from './conflicts';
export { DROP_MARK, readDrop } from './dropReader';
export { openFileChooser } from './fileInput';
export { mergePicks, pickIdentity, pickSummary, pickType, picksFromFiles } from './picks';
export { acceptsUpload, NO_UPLOAD_RIGHT, UploadDialog, type UploadDialogProps } from './UploadDialog';
export { useNameConflict, type ConflictDecision, type NameConflictHandle } from './useNameConflict';
export { createPageUploadEngine, useUpload, type UploadHandle } from './useUpload';
export { uploadPort } from './port';
