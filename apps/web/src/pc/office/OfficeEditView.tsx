// The office editor over the whole window: the document server's editor with the service's
// signed configuration, the heartbeats that tell the service the editing page is alive, and one
// way out shared by the close button, Escape, the editor's own close request and the view going
// away (a refused save with edits asks in the bar what to do with them). It is a modal layer: it
// takes the focus, keeps Tab inside (its frame included) and gives the focus back when it closes.

import { useEffect, useId, useRef, type FocusEvent } from 'react';
import { officeEditKind, officeEditLabel, officeEditNote, officeFailureText, officeHostId, type Node } from '@harbex/core';
import { ModalLayer, NameText, Portal, visibleName } from '@harbex/ui';
import type { ToastFn } from '../../app/frame/FrameContext';
import { SaveRefusal } from '../../app/office/SaveRefusal';
import { useOfficeEditor } from '../../app/office/useOfficeEditor';
import './office.css';

export { HEARTBEAT_MS } from '../../app/office/useOfficeEditor';

export interface OfficeEditViewProps {
  node: Node;
  /** Called once the editor may go: at once without edits, else once the save was taken or given up. */
  onClose: () => void;
  /** Tells a save refused after the editor went. */
  onToast?: ToastFn;
}

/**
 * Each document gets a view of its own: its save, its heartbeats and its clean-up never serve
 * another node, even when the frame swaps the node without closing the view.
 */
export function OfficeEditView(props: OfficeEditViewProps) {
  return <EditSession key={props.node.id} {...props} />;
}

function EditSession({ node, onClose, onToast }: OfficeEditViewProps) {
  const kind = officeEditKind(node) ?? 'solo';
  const label = officeEditLabel(kind);
  const { stageRef, failure, editorError, closing, refused, close, closeUnsaved } = useOfficeEditor({
    nodeId: node.id,
    hostId: officeHostId('oe', useId()),
    waiting: `正在打开${label}…`,
    lockBeats: node.edit_mode === 'exclusive',
    editorError: (text) => (text ? `文档无法编辑：${text}` : '文档无法编辑'),
    failure: (error) => officeFailureText(error, { component: `${label}组件加载失败`, unavailable: `${label}暂不可用` }),
    onClose,
    onSaveFailed: (text) => onToast?.(text, 'err'),
  });
  const bar = useRef<HTMLElement>(null);
  // What held the focus in the layer before it reached the wrap below: WebKit names no related
  // target for a focus that moves between frames.
  const before = useRef<EventTarget | null>(null);
  // Tab out of the editor's frame lands here, past the layer's own keys (a frame's keys never
  // reach the page): it wraps round to the bar's first button. Coming from that button (a Tab the
  // engine moved past the frame, or Shift+Tab wrapping round) it enters the frame.
  const wrap = (event: FocusEvent) => {
    const frame = stageRef.current?.querySelector('iframe');
    const first = bar.current?.querySelector<HTMLButtonElement>('button:not([disabled])');
    if ((event.relatedTarget ?? before.current) === first && frame) frame.focus();
    else first?.focus();
  };
  const track = (event: FocusEvent) => {
    if (!(event.target instanceof HTMLElement) || !event.target.classList.contains('office-wrap')) before.current = event.target;
  };
  // The focus going into the editor's frame leaves the page's window, not one of its elements.
  useEffect(() => {
    const intoFrame = () => {
      before.current = document.activeElement;
    };
    window.addEventListener('blur', intoFrame);
    return () => window.removeEventListener('blur', intoFrame);
  }, []);

  return (
    <Portal>
      <ModalLayer className="office-edit" aria-label={`${label} ${visibleName(node.name)}`} onClose={close} onFocus={track}>
        <header ref={bar} className="office-bar">
          <strong className="office-name" title={visibleName(node.name)}>
            <NameText name={node.name} />
          </strong>
          <span className="office-note">{officeEditNote(kind)}</span>
          {editorError && (
            <span className="office-error" role="alert">
              {editorError}
            </span>
          )}
          {refused ? (
            <SaveRefusal text={refused} onRetry={close} onCloseUnsaved={closeUnsaved} className="office-refusal" buttonClass="btn" />
          ) : (
            <button type="button" className="btn primary" disabled={closing} onClick={close}>
              {closing ? '正在保存…' : '关闭'}
            </button>
          )}
        </header>
        {failure ? (
          <div className="office-failed" role="status">
            {failure}
          </div>
        ) : (
          <div ref={stageRef} className="office-stage" />
        )}
        <span className="office-wrap" tabIndex={0} onFocus={wrap} />
      </ModalLayer>
    </Portal>
  );
}
