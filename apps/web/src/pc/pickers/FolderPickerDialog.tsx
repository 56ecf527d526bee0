// A dialog around the folder browser with edit right required, for moving items.

import { Modal } from '@harbex/ui';
import { FolderBrowser } from './FolderBrowser';
import type { FolderCrumb } from './folderRules';
import type { PickerApi } from './useFolderListing';

export interface FolderPickerDialogProps {
  title: string;
  rootId: string;
  rootName?: string;
  rootPerm?: number;
  initialChain?: readonly FolderCrumb[];
  exclude?: readonly string[];
  onClose: () => void;
  onPick: (folderId: string) => void;
  api?: PickerApi;
}

export function FolderPickerDialog({ title, onClose, onPick, ...browser }: FolderPickerDialogProps) {
  return (
    <Modal title={title} onClose={onClose} className="picker-dialog">
      <FolderBrowser
        {...browser}
        requireEdit
        onBack={onClose}
        onSelect={(location) => {
          if (!location.blocked) onPick(location.id);
        }}
      />
    </Modal>
  );
}
