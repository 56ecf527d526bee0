export { FolderBrowser, type FolderBrowserProps } from './FolderBrowser';
export { FolderPickerDialog, type FolderPickerDialogProps } from './FolderPickerDialog';
export { SaveAsDialog, type SaveAsDialogProps } from './SaveAsDialog';
export { folderState, isWritable, locationOf, type FolderCrumb, type FolderLocation, type FolderState } from './folderRules';
