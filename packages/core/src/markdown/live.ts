// While an answer is revealed character by character, only what can no longer change its
// meaning is rendered; an open code fence and the last, unfinished line stay plain text.

const FENCE = '```';

export function splitLiveMarkdown(source: string): { done: string; rest: string } {
  const text = source.replace(/\r\n?/g, '\n');
  const lastBreak = text.lastIndexOf('\n');
  if (lastBreak < 0) return { done: '', rest: text };
  const head = text.slice(0, lastBreak + 1);
  let fences = 0;
  let lastFence = -1;
  for (let at = head.indexOf(FENCE); at >= 0; at = head.indexOf(FENCE, at + FENCE.length)) {
    fences += 1;
    lastFence = at;
  }
  if (fences % 2 === 0) return { done: head, rest: text.slice(head.length) };
  const cut = lastFence > 0 ? head.lastIndexOf('\n', lastFence - 1) : -1;
  if (cut < 0) return { done: '', rest: text };
  return { done: text.slice(0, cut + 1), rest: text.slice(cut + 1) };
}
