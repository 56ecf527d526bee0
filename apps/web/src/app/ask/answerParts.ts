// An answer's Markdown cut into parts that render alike apart and together: a cut falls on a
// blank line outside a code fence where the next line is not indented code, since no block of
// the renderer reaches across such a line. While an answer is typed only its last part changes,
// so each finished line renders that part alone instead of the whole answer again.

const FENCE = /^(`{3,}|~{3,})/;
const INDENTED = /^( {4}|\t)/;

export function answerParts(source: string): string[] {
  const lines = source.split('\n');
  const parts: string[] = [];
  let start = 0;
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const mark = FENCE.exec(line)?.[1];
    if (fence) {
      if (mark && mark[0] === fence[0] && mark.length >= fence.length && line.trim() === mark) fence = null;
      continue;
    }
    if (mark) {
      fence = mark;
      continue;
    }
    if (line.trim() !== '' || i + 1 >= lines.length) continue;
    let next = i + 1;
    while (next < lines.length && lines[next].trim() === '') next += 1;
    if (next < lines.length && INDENTED.test(lines[next])) continue;
    if (next >= lines.length) break;
    parts.push(`${lines.slice(start, next).join('\n')}\n`);
    start = next;
    i = next - 1;
  }
  const rest = lines.slice(start).join('\n');
  if (rest !== '' || parts.length === 0) parts.push(rest);
  return parts;
}
