// The files pane of the two space tabs and the folder chooser other screens reuse.
export { FilesPane } from './FilesPane';
export { FolderPicker, type FolderPickerProps } from './FolderPicker';
