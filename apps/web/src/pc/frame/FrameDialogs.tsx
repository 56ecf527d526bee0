// The frame's dialogs over every page: the upload dialog, the new-folder and move dialogs, the
// file-control dialogs, the forced e-mail binding and the one confirmation.

import { needsEmailBind } from '@harbex/core';
import { OWNER_PERM, PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { ConfirmDialog } from '@harbex/ui';
import { useFolderActions } from '../../app/files/useFolderActions';
import { useCurrentFolder, useLists, useSignedIn, useToastFn } from '../../app/frame/FrameContext';
import type { UploadCenter } from '../../app/upload/useUploadCenter';
import { CommentsDialog } from '../comments/CommentsDialog';
import { FileControl } from '../dialogs/FileControl';
import { NewFolderDialog } from '../dialogs/NewFolderDialog';
import { SecurityDialog } from '../identity/SecurityDialog';
import { OfficeEditView, OfficeWizard } from '../office';
import { FolderPickerDialog } from '../pickers';
import { UploadDialog } from '../upload';
import { useFrameDialogs } from './PcFrameContext';
import type { OpenDialogs } from './usePcFrame';

export interface FrameDialogsProps {
  open: OpenDialogs;
  close: (which: keyof OpenDialogs) => void;
  uploads: UploadCenter;
}

export function FrameDialogs({ open, close, uploads }: FrameDialogsProps) {
  const folder = useCurrentFolder();
  const { me, setMe } = useSignedIn();
  const toast = useToastFn();
  const actions = useFolderActions();
  const levels = me.classification_levels ?? [];
  const lists = useLists();
  const dialogs = useFrameDialogs();
  const officeEdit = me.office_edit === 'enabled';

  return (
    <>
      {uploads.dialogTarget && (
        <UploadDialog
          path={uploads.dialogTarget}
          seed={uploads.dialogSeed}
          onSeedTaken={uploads.takeSeed}
          onClose={uploads.closeDialog}
          onUpload={(targetId, picks) => void uploads.run({ targetId, picks })}
        />
      )}
      {open.newFolder && <NewFolderDialog onCreate={actions.createFolder} onClose={() => close('newFolder')} />}
      {open.moveIds && (
        <FolderPickerDialog
          title={`移动 ${open.moveIds.length} 项到…`}
          rootId={folder.folderId}
          rootName={folder.path[folder.path.length - 1]?.name || ROOT_LABEL}
          rootPerm={folder.folderPerm}
          initialChain={folder.path.map((p, i) => ({
            id: p.id,
            name: p.name,
            perm: i === folder.path.length - 1 ? folder.folderPerm : p.id === PERSONAL_ROOT_ID ? OWNER_PERM : -1,
          }))}
          exclude={open.moveIds}
          onClose={() => close('moveIds')}
          onPick={(target) => {
            const ids = open.moveIds!;
            close('moveIds');
            void actions.batchMove(ids, target);
          }}
        />
      )}
      {open.control && (
        <FileControl
          action={open.control.action}
          node={open.control.node}
          clearance={me.clearance ?? 0}
          levels={levels}
          onClose={() => close('control')}
          onChanged={() => void folder.refresh()}
          onToast={toast}
        />
      )}
      {open.editNode && (
        <OfficeEditView
          node={open.editNode}
          onToast={toast}
          onClose={() => {
            const edited = open.editNode!;
            close('editNode');
            folder.clearEditing(edited.id);
            void folder.refresh();
            lists.bump();
          }}
        />
      )}
      {open.officeWizard && (
        <OfficeWizard
          parentId={folder.folderId}
          editEnabled={officeEdit}
          onToast={toast}
          onClose={() => close('officeWizard')}
          onCreated={(node) => {
            folder.addNode(node);
            close('officeWizard');
            if (officeEdit) dialogs.editOffice(node);
          }}
        />
      )}
      {open.comments && (
        <CommentsDialog
          node={open.comments.node}
          focusCommentId={open.comments.focusId}
          meId={me.id}
          hasOrg={me.has_org !== false}
          onClose={() => close('comments')}
          onToast={toast}
          onChanged={() => {
            void folder.refresh();
            lists.bump();
          }}
        />
      )}
      {needsEmailBind(me) && <SecurityDialog kind="bind" me={me} forced onClose={() => undefined} onChanged={setMe} />}
      {open.confirm && (
        <ConfirmDialog
          title={open.confirm.title}
          description={open.confirm.description}
          danger={open.confirm.danger}
          confirmText={open.confirm.confirmText}
          onCancel={() => close('confirm')}
          onConfirm={() => {
            const pending = open.confirm!;
            close('confirm');
            void pending.action();
          }}
        />
      )}
    </>
  );
}
