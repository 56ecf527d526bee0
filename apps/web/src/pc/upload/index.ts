export { acceptsUpload, NO_UPLOAD_RIGHT, UploadDialog, type UploadDialogProps } from './UploadDialog';
export { useNameConflict, type ConflictDecision, type NameConflictHandle } from './useNameConflict';
