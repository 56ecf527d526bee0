// The Office editor over the whole phone screen: the page's zoom locked while it is open, the
// heartbeat that tells the service the editing page is alive, and one way out however the editor
// is left (the back arrow, the editor's own close request, the system back gesture, a link or a
// share opened over it): a refused save with edits asks above the editor what to do with them.

import { useCallback, useEffect, useId, useRef } from 'react';
import { isLoaderFailure, messageOf, officeEditKind, officeEditLabel, officeHostId, type Node } from '@harbex/core';
import { visibleName } from '@harbex/ui';
import { SaveRefusal } from '../../../app/office/SaveRefusal';
import { useOfficeEditor } from '../../../app/office/useOfficeEditor';
import { useHeldBack } from '../../frame/useHeldBack';
import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { Page } from '../../ui';
import { lockViewport } from './viewport';
import './preview.css';

export { HEARTBEAT_MS } from '../../../app/office/useOfficeEditor';

export function EditScreenView({ screen }: { screen: ScreenOf<'edit'> }) {
  const { pop } = useMobile();
  return <OfficeEditScreen node={screen.node} onBack={pop} />;
}

export interface OfficeEditScreenProps {
  node: Node;
  /** Leaves the screen: at once without edits, else once the save was taken or given up. */
  onBack: () => void;
}

/** Each document gets a session of its own: its save and heartbeats never serve another node. */
export function OfficeEditScreen({ node, onBack }: OfficeEditScreenProps) {
  return <EditSession key={node.id} node={node} onBack={onBack} />;
}

function EditSession({ node, onBack }: OfficeEditScreenProps) {
  const { toast, holdLeave } = useMobile();
  // Where to go once the editor may go, when a link or an opened share asked to leave; another
  // way out taken meanwhile drops it.
  const then = useRef<(() => void) | null>(null);
  const label = officeEditLabel(officeEditKind(node) ?? 'solo');
  // Pinch zoom would scale the editor's own toolbar out of reach; the page's setting comes back
  // however the screen is left.
  useEffect(() => lockViewport(), []);
  const { stageRef, failure, editorError, closing, refused, close, closeUnsaved } = useOfficeEditor({
    nodeId: node.id,
    hostId: officeHostId('me', useId()),
    waiting: `正在打开${label}`,
    // The phone never holds the exclusive-edit lock.
    lockBeats: false,
    editorError: (text) => (text ? `文档无法编辑：${text}` : `${label}暂不可用`),
    failure: (error) => (error instanceof Error && !isLoaderFailure(error) && messageOf(error)) || `${label}暂不可用`,
    onClose: () => {
      const next = then.current;
      then.current = null;
      onBack();
      next?.();
    },
    onSaveFailed: (text) => toast(text, 'err'),
    chrome: 'phone',
  });

  const back = useCallback(() => {
    then.current = null;
    close();
  }, [close]);
  // The system back is the back arrow.
  useHeldBack(true, back);
  useEffect(
    () =>
      holdLeave((next) => {
        then.current = next;
        close();
      }),
    [holdLeave, close],
  );

  return (
    <Page title={closing ? '正在保存' : node.name} onBack={back} exit={false} fill className="m-office-edit">
      {refused && <SaveRefusal text={refused} onRetry={close} onCloseUnsaved={closeUnsaved} className="m-office-refusal" buttonClass="m-btn" />}
      {editorError && (
        <div className="m-office-error" role="alert">
          {editorError}
        </div>
      )}
      {failure ? (
        <div className="m-pv-note" role="status">
          {failure}
        </div>
      ) : (
        <div ref={stageRef} className="m-office-stage" role="region" aria-label={`${label} ${visibleName(node.name)}`} />
      )}
    </Page>
  );
}
