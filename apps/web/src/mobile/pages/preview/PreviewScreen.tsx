// The file viewer of the phone: one page with the file's name, a "更多" sheet of actions and the
// file itself, shown by the web view's own players and viewers, the document server for Office
// files, rendered Markdown, a sandboxed frame for web pages, or the text as it is.

import { useMemo, useState } from 'react';
import {
  formatBytes,
  isHtmlNode,
  isMarkdownNode,
  isOfficeDocument,
  nodeRevision,
  NOT_TEXT,
  previewKindOf,
  renderMarkdown,
  type Node,
  type PreviewKind,
} from '@harbex/core';
import { visibleName } from '@harbex/ui';
import { HtmlFrame } from '../../../app/preview/HtmlFrame';
import { usePreviewAddress } from '../../../app/preview/usePreviewAddress';
import { usePreviewText } from '../../../app/preview/usePreviewText';
import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { ActionList, canDownload, canPreviewNode, MoreIcon, Page, Seg } from '../../ui';
import { OfficeFrame } from './OfficeFrame';
import { usePreviewActions } from './usePreviewActions';
import './preview.css';

export const NOT_PREVIEWABLE = '这个文件不能预览';
export const OPENING = '正在打开';

type Mode = 'preview' | 'source';
const MODES: { id: Mode; label: string }[] = [
  { id: 'preview', label: '预览' },
  { id: 'source', label: '源码' },
];

export function PreviewScreenView({ screen }: { screen: ScreenOf<'preview'> }) {
  const { pop, editOffice } = useMobile();
  return <PreviewScreen node={screen.node} onBack={pop} onEdit={editOffice} />;
}

export interface PreviewScreenProps {
  node: Node;
  onBack: () => void;
  onEdit?: (node: Node) => void;
}

/** Another node starts afresh: its own copy, mode, sheet and reads. */
export function PreviewScreen(props: PreviewScreenProps) {
  return <PreviewPage key={props.node.id} {...props} />;
}

function PreviewPage({ node, onBack, onEdit }: PreviewScreenProps) {
  const [live, setLive] = useState(node);
  const [mode, setMode] = useState<Mode>('preview');
  const [sheet, setSheet] = useState(false);
  const [openError, setOpenError] = useState<string | null>(null);

  const previewable = canPreviewNode(live);
  const office = isOfficeDocument(live);
  const kind = previewable && !office ? previewKindOf(live) : 'none';
  const markdown = isMarkdownNode(live);
  const html = isHtmlNode(live);
  const address = usePreviewAddress(live, kind);
  const content = usePreviewText(kind === 'text' ? address.url : null);
  const textError = content.error === NOT_TEXT ? NOT_PREVIEWABLE : content.error;
  const error = openError ?? address.error ?? textError;
  const source = mode === 'source';
  const actions = usePreviewActions({ live, setLive, rawUrl: address.rawUrl, html, onEdit, onBack, onOpenFailed: setOpenError });

  const fills = !previewable || office || kind === 'pdf' || (kind === 'text' && html && !source && !error);
  let body;
  if (!previewable) body = <CannotPreview node={live} onDownload={() => void actions.browserDownload()} />;
  else if (office) body = <OfficeFrame nodeId={live.id} revision={nodeRevision(live)} />;
  else if (error) body = <Note text={error} />;
  else body = <FileView name={live.name} kind={kind} url={address.url} text={content.text} markdown={markdown && !source} html={html && !source} />;

  return (
    <Page
      title={live.name}
      onBack={onBack}
      exit={false}
      fill={fills}
      className="m-preview"
      extra={
        <button type="button" className="m-icon-btn" aria-label="更多" onClick={() => setSheet(true)}>
          <MoreIcon />
        </button>
      }
    >
      {previewable && (markdown || html) && (
        <div className="m-pv-mode">
          <Seg<Mode> value={mode} options={MODES} onChange={setMode} label="显示方式" />
        </div>
      )}
      <div className={fills ? 'm-pv-stage fill' : 'm-pv-stage'}>{body}</div>
      {sheet && <ActionList title={live.name} items={actions.items} onClose={() => setSheet(false)} />}
    </Page>
  );
}

function Note({ text }: { text: string }) {
  return (
    <div className="m-pv-note" role="status">
      {text}
    </div>
  );
}

function CannotPreview({ node, onDownload }: { node: Node; onDownload: () => void }) {
  const size = node.size ?? 0;
  return (
    <div className="m-pv-none">
      <strong className="m-pv-none-title">无法在线预览</strong>
      <p className="m-pv-none-text">
        这个文件类型不支持在线打开{size > 0 ? `，${formatBytes(size)}` : ''}。可以下载后用其他应用查看。
      </p>
      {canDownload(node) ? (
        <button type="button" className="m-btn primary" onClick={onDownload}>
          浏览器下载
        </button>
      ) : (
        <p className="m-pv-none-text">当前没有下载权限</p>
      )}
    </div>
  );
}

interface FileViewProps {
  name: string;
  kind: PreviewKind;
  url: string | null;
  text: string | null;
  /** Rendered Markdown rather than its source. */
  markdown: boolean;
  /** The page in a sandboxed frame rather than its source. */
  html: boolean;
}

function FileView({ name, kind, url, text, markdown, html }: FileViewProps) {
  if (url && kind === 'image') return <img className="m-pv-image" src={url} alt={name} />;
  if (url && kind === 'video') return <video className="m-pv-media" src={url} controls playsInline preload="metadata" />;
  if (url && kind === 'audio') return <audio className="m-pv-audio" src={url} controls />;
  // Not sandboxed: the web view's PDF viewer stays blank inside a sandboxed frame.
  if (url && kind === 'pdf') return <iframe className="m-pv-frame" src={url} title={visibleName(name)} referrerPolicy="no-referrer" />;
  if (kind === 'text' && text !== null) {
    if (html) return <HtmlFrame className="m-pv-frame" name={name} text={text} />;
    if (markdown) return <MarkdownView text={text} />;
    return <pre className="m-pv-text">{text}</pre>;
  }
  // Until the address is signed and, for a text, its bytes are read.
  if (kind !== 'none') return <Note text={OPENING} />;
  return <Note text={NOT_PREVIEWABLE} />;
}

function MarkdownView({ text }: { text: string }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  // renderMarkdown builds its output from escaped text and a fixed set of tags only.
  return <div className="m-pv-markdown" dangerouslySetInnerHTML={{ __html: html }} />;
}
