// Opens the collaborators dialog from any file list of the frame. The rows decide by the node's
// manage right whether to offer it; the service checks again.

import { useMemo, useState, type ReactNode } from 'react';
import type { Node } from '@harbex/core';
import { useCurrentFolder, useLists, useSignedIn, useToastFn } from '../../app/frame/FrameContext';
import { contextSlot } from '../../app/frame/contextSlot';
import { CollaboratorsDialog } from './CollaboratorsDialog';

const [CollabContext, useCollaboratorsDialog] = contextSlot<(node: Node) => void>('CollaboratorsDialog', 'the wide-screen frame');
export { useCollaboratorsDialog };

export function CollaboratorsProvider({ children }: { children: ReactNode }) {
  const { me } = useSignedIn();
  const toast = useToastFn();
  const folder = useCurrentFolder();
  const lists = useLists();
  const [node, setNode] = useState<Node | null>(null);
  const open = useMemo(() => (n: Node) => setNode(n), []);

  return (
    <CollabContext.Provider value={open}>
      {children}
      {node && (
        <CollaboratorsDialog
          node={node}
          meId={me.id}
          hasOrg={me.has_org !== false}
          onToast={toast}
          onClose={() => {
            setNode(null);
            // The rows' collaboration marks come from the listing.
            void folder.refresh();
            lists.bump();
          }}
        />
      )}
    </CollabContext.Provider>
  );
}
