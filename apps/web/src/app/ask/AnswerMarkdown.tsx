// An answer's finished text as Markdown with its citation markers, part by part: a finished line
// renders only the part it belongs to (once per line, not once per typed character).

import { memo, useMemo } from 'react';
import { refsHtml, renderMarkdown, type AiCitation } from '@harbex/core';
import { answerParts } from './answerParts';

export function AnswerMarkdown({ source, citations }: { source: string; citations: AiCitation[] | undefined }) {
  const parts = useMemo(() => answerParts(source), [source]);
  if (!source) return null;
  return (
    <div className="ask-md-done">
      {parts.map((part, i) => (
        <MarkdownPart key={i} source={part} citations={citations} />
      ))}
    </div>
  );
}

const MarkdownPart = memo(function MarkdownPart({ source, citations }: { source: string; citations: AiCitation[] | undefined }) {
  const html = useMemo(() => refsHtml(renderMarkdown(source), citations), [source, citations]);
  return <div className="ask-md-part" dangerouslySetInnerHTML={{ __html: html }} />;
});
