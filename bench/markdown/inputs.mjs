// The texts the Markdown benchmark renders: a mixed document of the usual blocks and inlines,
// and the hostile forms that once cost quadratic time or overflowed the stack.

const SECTION = [
  '# 季度计划 Quarterly plan',
  '',
  '本季度的目标是**稳定交付**，并把 *关键指标* 写进 `metrics.md`；详见 https://docs.example.com/plan。',
  'Second line of the paragraph with a [link](https://example.com/a?b=1&c=2) and snake_case_name.',
  '',
  '## 任务',
  '',
  '- [x] 上线预览面板',
  '- [ ] 补充 ~~旧的~~ 新的测试',
  '  - 嵌套条目 with __strong__ text',
  '  - another <span>raw</span> item &amp; entity',
  '1. first',
  '2. second',
  '',
  '| 名称 | 数量 | 备注 |',
  '|:---|---:|:---:|',
  '| 苹果 | 12 | *新鲜* |',
  '| 香蕉 | 7 | `code` |',
  '',
  '> 引用的一段话，带 **强调**。',
  '> > 更深一层',
  '',
  '```ts',
  'const answer: number = 42; // <not html>',
  'function add(a: number, b: number) { return a + b; }',
  '```',
  '',
  '    indented code block',
  '',
  'Setext heading',
  '---',
  '',
  '![图](https://img.example.com/p.png) and <https://example.com/auto> end.',
  '',
].join('\n');

export function mixedMarkdown(size) {
  return SECTION.repeat(Math.ceil(size / SECTION.length)).slice(0, size);
}

/** Each hostile form at a given size, in characters. */
export const HOSTILE = {
  'quote markers ">"': (n) => '>'.repeat(n),
  'unclosed "["': (n) => '['.repeat(n),
  'unclosed "*"': (n) => `a${'*'.repeat(n - 1)}`,
  'unclosed backticks': (n) => `a${'`'.repeat(n - 1)}`,
  'nested emphasis': (n) => `${'*_'.repeat(n / 4)}x${'_*'.repeat(n / 4)}`,
  'word-inner "_"': (n) => 'a_'.repeat(n / 2),
  'unclosed "<"': (n) => '<'.repeat(n),
  'links without end': (n) => `${'[a]('.repeat(n / 4)})`,
};
