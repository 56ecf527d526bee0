import { describe, expect, it } from 'vitest';
import { renderMarkdown } from '@harbex/core';
import { answerParts } from '../../src/app/ask/answerParts';

const CASES: [string, string, string[]][] = [
  ['paragraphs and a heading', '# 标题\n\n第一段\n第一段续\n\n第二段', ['# 标题\n\n', '第一段\n第一段续\n\n', '第二段']],
  ['a fence with a blank line inside', '前\n\n```\na\n\nb\n```\n\n后', ['前\n\n', '```\na\n\nb\n```\n\n', '后']],
  ['indented code across a blank line', '段落\n\n    code1\n\n    code2\n\n后', ['段落\n\n    code1\n\n    code2\n\n', '后']],
  ['trailing blank lines', '一\n\n\n', ['一\n\n\n']],
  ['a list then a table', '- a\n- b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n', ['- a\n- b\n\n', '| x | y |\n|---|---|\n| 1 | 2 |\n']],
  ['nothing', '', ['']],
];

describe('answerParts', () => {
  it.each(CASES)('cuts %s where no block reaches across', (_, source, parts) => {
    expect(answerParts(source)).toEqual(parts);
    expect(answerParts(source).join('')).toBe(source);
    // The parts render as the whole does.
    const apart = answerParts(source).map(renderMarkdown).filter(Boolean).join('\n');
    expect(apart).toBe(renderMarkdown(source));
  });
});
