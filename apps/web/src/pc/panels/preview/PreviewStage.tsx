// What the pane shows of a file: the web view's own players and viewers for media and PDF, a
// sandboxed frame for HTML, rendered Markdown, or the text as it is.

import { useLayoutEffect, useMemo, useRef } from 'react';
import { renderMarkdown, type PreviewKind } from '@harbex/core';
import { visibleName } from '@harbex/ui';
import { HtmlFrame } from '../../../app/preview/HtmlFrame';

export type StageProps = {
  name: string;
  kind: PreviewKind;
  markdown: boolean;
  html: boolean;
  source: boolean;
  url: string | null;
  text: string | null;
  error: string | null;
};

const OPEN_LOCALLY = '可以下载后用本地应用打开';
const READING = '读取中…';

export function PreviewStage({ name, kind, markdown, html, source, url, text, error }: StageProps) {
  if (kind === 'none') return <Note text="此文件暂不支持在线预览" />;
  if (error) return <Note text={error} />;
  if (!url) return <p className="pv-wait">正在签发预览地址…</p>;
  switch (kind) {
    case 'image':
      return (
        <div className="pv-media">
          <img src={url} alt={name} />
        </div>
      );
    case 'video':
      return (
        <div className="pv-media">
          <video src={url} controls preload="metadata" />
        </div>
      );
    case 'audio':
      return (
        <div className="pv-media">
          <audio src={url} controls />
        </div>
      );
    case 'pdf':
      // Not sandboxed: the web view's PDF viewer stays blank inside a sandboxed frame.
      return <iframe className="pv-frame" src={url} title={visibleName(name)} referrerPolicy="no-referrer" />;
    default:
      if (text === null) return <p className="pv-wait">{READING}</p>;
      if (html && !source) return <HtmlFrame className="pv-frame" name={name} text={text} />;
      if (markdown && !source) return <MarkdownView text={text} />;
      return <TextView text={text} />;
  }
}

function Note({ text }: { text: string }) {
  return (
    <div className="pv-note" role="status">
      <p>{text}</p>
      <p className="pv-note-hint">{OPEN_LOCALLY}</p>
    </div>
  );
}

function useScrolledHome<T extends HTMLElement>(content: string) {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const box = ref.current;
    if (box) {
      box.scrollTop = 0;
      box.scrollLeft = 0;
    }
  }, [content]);
  return ref;
}

function MarkdownView({ text }: { text: string }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  const ref = useScrolledHome<HTMLDivElement>(html);
  // renderMarkdown builds its output from escaped text and a fixed set of tags only.
  return <div ref={ref} className="pv-markdown" dangerouslySetInnerHTML={{ __html: html }} />;
}

function TextView({ text }: { text: string }) {
  const ref = useScrolledHome<HTMLPreElement>(text);
  return (
    <pre ref={ref} className="pv-text">
      {text}
    </pre>
  );
}
