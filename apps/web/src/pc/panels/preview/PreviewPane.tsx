// The file shown beside the list: the pane's head with its actions, the stage, and Escape as
// the way back to the full list.

import { useEffect, useRef, useState } from 'react';
import { NameText, visibleName } from '@harbex/ui';
import {
  htmlPreviewUrl,
  isHtmlNode,
  isMarkdownNode,
  isOfficeDocument,
  nodeRevision,
  officeEditKind,
  officeEditLabel,
  openExternalUrl,
  previewKindOf,
  truncationNote,
  type Node,
} from '@harbex/core';
import { OfficePreview } from './OfficePreview';
import { PreviewStage } from './PreviewStage';
import { usePreviewAddress } from '../../../app/preview/usePreviewAddress';
import { usePreviewText } from '../../../app/preview/usePreviewText';
import './preview.css';

export type PreviewPaneProps = {
  node: Node;
  onClose: () => void;
  onDownload: (node: Node) => void;
  /** Given only when the tenant edits online and the user may edit this file. */
  onEdit?: (node: Node) => void;
  /** Shown as an error toast; without it such failures stay silent. */
  onNotice?: (message: string) => void;
  /** Given only inside the IM host. */
  onSendToChat?: (node: Node) => void;
};

const OPEN_FAILED = '无法打开外部浏览器';

export function PreviewPane({ node, onClose, onDownload, onEdit, onNotice, onSendToChat }: PreviewPaneProps) {
  const kind = previewKindOf(node);
  const markdown = isMarkdownNode(node);
  const html = isHtmlNode(node);
  const editKind = officeEditKind(node);
  const office = kind === 'none' && isOfficeDocument(node);
  const address = usePreviewAddress(node, kind);
  const content = usePreviewText(kind === 'text' ? address.url : null);
  const [source, setSource] = useState(false);
  const [opening, setOpening] = useState(false);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Closing gives the focus to the file's row when it was in the pane (or lost with it), so a
  // keyboard user goes on where the file was opened.
  const pane = useRef<HTMLElement>(null);
  const shownId = useRef(node.id);
  shownId.current = node.id;
  useEffect(() => {
    const el = pane.current;
    return () => {
      const at = document.activeElement;
      if (at && at !== document.body && at.isConnected && !el?.contains(at)) return;
      // Compared as data, not spliced into a selector: ids come from the service.
      const rows = document.querySelectorAll<HTMLElement>('.content [data-node-id]');
      Array.from(rows).find((row) => row.dataset.nodeId === shownId.current)?.focus({ preventScroll: true });
    };
  }, []);

  useEffect(() => {
    setSource(false);
    setOpening(false);
  }, [node.id]);

  // Opened from a row (Enter, a double click), the pane covers the list and the row with it: the
  // focus moves into the pane instead of falling to the page.
  useEffect(() => {
    const el = pane.current;
    if (el && !el.contains(document.activeElement)) el.focus({ preventScroll: true });
  }, [node.id]);

  const openOutside = async () => {
    if (!address.rawUrl) return;
    setOpening(true);
    try {
      // The service's own address: the outside browser cannot reach the page's origin.
      await openExternalUrl(htmlPreviewUrl(address.rawUrl));
    } catch (error) {
      onNotice?.((error instanceof Error && error.message) || OPEN_FAILED);
    } finally {
      setOpening(false);
    }
  };

  const fills = office || kind === 'pdf' || (kind === 'text' && html && !source);
  return (
    <section ref={pane} className="preview-pane pv-pane" tabIndex={-1} aria-label={`预览 ${visibleName(node.name)}`}>
      <header className="preview-head">
        <h2 title={visibleName(node.name)}>
          <NameText name={node.name} />
        </h2>
        {(markdown || html) && (
          <div className="pv-mode" role="group" aria-label="显示方式">
            <button type="button" className={`btn${source ? '' : ' active'}`} aria-pressed={!source} onClick={() => setSource(false)}>
              预览
            </button>
            <button type="button" className={`btn${source ? ' active' : ''}`} aria-pressed={source} onClick={() => setSource(true)}>
              源码
            </button>
          </div>
        )}
        {onEdit && editKind && (
          <button type="button" className="btn" onClick={() => onEdit(node)}>
            {officeEditLabel(editKind)}
          </button>
        )}
        {html && (
          <button type="button" className="btn" title="在外部浏览器打开" disabled={!address.rawUrl || opening} onClick={() => void openOutside()}>
            浏览器打开
          </button>
        )}
        {onSendToChat && (
          <button type="button" className="btn" onClick={() => onSendToChat(node)}>
            发送到会话
          </button>
        )}
        {/* Always there: the download path says why a file without the right cannot be had. */}
        <button type="button" className="btn" onClick={() => onDownload(node)}>
          下载
        </button>
        <button type="button" className="btn" onClick={onClose}>
          关闭
        </button>
      </header>
      <div className={`pv-stage${fills ? ' pv-fill' : ''}`}>
        {office ? (
          // A saved version is a new revision: the read-only editor is made again for it.
          <OfficePreview key={`${node.id}|${nodeRevision(node)}`} nodeId={node.id} />
        ) : (
          <PreviewStage
            name={node.name}
            kind={kind}
            markdown={markdown}
            html={html}
            source={source}
            url={address.url}
            text={content.text}
            error={address.error ?? content.error}
          />
        )}
      </div>
      {content.truncated && <p className="pv-cut">{truncationNote()}</p>}
    </section>
  );
}
