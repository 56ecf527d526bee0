// The office editor over the whole window: the document server's editor with the service's
// signed configuration, the heartbeats that tell the service the editing page is alive, and one
// save shared by the close button, the editor's own close request and the view going away.

import { useCallback, useEffect, useId, useRef, useState } from 'react';
import {
  nodeApi,
  OfficeStage,
  officeEditKind,
  officeEditLabel,
  officeEditNote,
  officeEventText,
  officeFailureText,
  officeHostId,
  previewApi,
  type Node,
} from '@harbex/core';
import { Portal, useLatest } from '@harbex/ui';
import './office.css';

export const HEARTBEAT_MS = 60_000;

export interface OfficeEditViewProps {
  node: Node;
  /** Called once the closing save has settled. */
  onClose: () => void;
}

/**
 * Each document gets a view of its own: its save, its heartbeats and its clean-up never serve
 * another node, even when the frame swaps the node without closing the view.
 */
export function OfficeEditView({ node, onClose }: OfficeEditViewProps) {
  return <EditSession key={node.id} node={node} onClose={onClose} />;
}

const ignore = () => undefined;

function EditSession({ node, onClose }: OfficeEditViewProps) {
  const kind = officeEditKind(node) ?? 'solo';
  const label = officeEditLabel(kind);
  const hostId = officeHostId('oe', useId());
  const stageRef = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [editorError, setEditorError] = useState<string | null>(null);
  const [closing, setClosing] = useState(false);
  const latest = useLatest({ node, onClose });
  const saving = useRef<Promise<unknown> | null>(null);
  const saved = useRef(false);
  const closingNow = useRef(false);
  const mounted = useRef(true);
  const id = node.id;

  const saveOnce = useCallback(() => (saving.current ??= previewApi.save(id).catch(ignore)), [id]);

  const close = () => {
    if (closingNow.current || saved.current) return;
    closingNow.current = true;
    setClosing(true);
    void saveOnce().then(() => {
      saved.current = true;
      if (mounted.current) latest.current.onClose();
    });
  };
  const closeRef = useLatest(close);

  useEffect(() => {
    mounted.current = true;
    const opening = officeEditLabel(officeEditKind(latest.current.node) ?? 'solo');
    const stage = new OfficeStage(stageRef.current!, hostId, `正在打开${opening}…`);
    let timer: ReturnType<typeof setInterval> | undefined;
    const stopBeats = () => {
      if (timer !== undefined) clearInterval(timer);
      timer = undefined;
    };
    const run = async () => {
      const session = await previewApi.edit(id);
      if (!stage.live) return;
      const exclusive = latest.current.node.edit_mode === 'exclusive';
      if (exclusive) nodeApi.lockBeat(id).catch(ignore);
      timer = setInterval(() => {
        previewApi.heartbeat(id).catch(ignore);
        if (exclusive) nodeApi.lockBeat(id).catch(ignore);
      }, HEARTBEAT_MS);
      await stage.open(session, {
        onRequestClose: () => {
          if (!saved.current) closeRef.current();
        },
        onError: (event) => {
          if (!stage.live) return;
          const text = officeEventText(event);
          setEditorError(text ? `文档无法编辑：${text}` : '文档无法编辑');
        },
      });
    };
    run().catch((error: unknown) => {
      if (!stage.live) return;
      // Nobody edits a document whose editor never came up: its lock and session may lapse.
      stopBeats();
      setFailure(officeFailureText(error, { component: `${opening}组件加载失败`, unavailable: `${opening}暂不可用` }));
    });
    return () => {
      mounted.current = false;
      stage.end();
      stopBeats();
      const pending = saved.current ? Promise.resolve() : saveOnce();
      void pending.then(() => stage.destroy());
    };
  }, [id, hostId, saveOnce, latest, closeRef]);

  return (
    <Portal>
      <div className="office-edit" role="dialog" aria-modal="true" aria-label={`${label} ${node.name}`}>
        <header className="office-bar">
          <strong className="office-name" title={node.name}>
            {node.name}
          </strong>
          <span className="office-note">{officeEditNote(kind)}</span>
          {editorError && (
            <span className="office-error" role="alert">
              {editorError}
            </span>
          )}
          <button type="button" className="btn primary" disabled={closing} onClick={close}>
            {closing ? '正在保存…' : '关闭'}
          </button>
        </header>
        {failure ? (
          <div className="office-failed" role="status">
            {failure}
          </div>
        ) : (
          <div ref={stageRef} className="office-stage" />
        )}
      </div>
    </Portal>
  );
}
