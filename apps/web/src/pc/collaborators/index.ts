export { CollaboratorsDialog, COLLAB_PICKER_TITLE, type CollaboratorsDialogProps } from './CollaboratorsDialog';
export { CollaboratorsProvider, useCollaboratorsDialog } from './CollaboratorsProvider';
