// What a file row says about its node: tags, the collaboration flag and avatars, the status
// marks and the meta line. Pure, so that every list words a node alike.

import { formatBytes, formatRelative, type Node, type UserTag } from '@harbex/core';
import { COLLAB_TAG, DEFAULT_TAG_COLOR, editingLabel, hasCollab, inCollab, inkOn, isTeamNode, permFace } from '@harbex/ui';
import { initialOf, isFolder } from './rules';

export const MAX_ROW_TAGS = 3;
export const MAX_ROW_AVATARS = 3;

export interface RowTag {
  name: string;
  background: string;
  color: string;
}

/** The user's tag colours by name. */
export function tagColorMap(tags: readonly UserTag[]): Record<string, string> {
  const map: Record<string, string> = {};
  for (const tag of tags) map[tag.name] = tag.color;
  return map;
}

/** The shown tags (the collaboration word is a mark, never a tag) and how many more there are. */
export function rowTags(node: Pick<Node, 'tags'>, colors: Readonly<Record<string, string>> = {}): { shown: RowTag[]; more: number } {
  const all = (node.tags ?? []).filter((name) => name !== COLLAB_TAG);
  const shown = all.slice(0, MAX_ROW_TAGS).map((name) => {
    const background = colors[name] || DEFAULT_TAG_COLOR;
    return { name, background, color: inkOn(background) };
  });
  return { shown, more: all.length - shown.length };
}

/** "由{name}发起 · {right}" / "由我发起 · {right}", or null when the row shows no flag. */
export function collabFlag(node: Node, quietCollab = false): { text: string; mine: boolean } | null {
  if (!hasCollab(node)) return null;
  if (quietCollab && node.collab_inherited) return null;
  const right = permFace(node.perm).short;
  const by = (node.collab_by ?? '').trim();
  return by ? { text: `由${by}发起 · ${right}`, mine: false } : { text: `由我发起 · ${right}`, mine: true };
}

/** Initials of the first collaborators, and whether more follow; none for inherited collaboration. */
export function collabAvatars(node: Pick<Node, 'collaborators' | 'collab_inherited'>): { initials: string[]; more: boolean } {
  const names = node.collab_inherited ? [] : (node.collaborators ?? []);
  return { initials: names.slice(0, MAX_ROW_AVATARS).map((name) => initialOf(name)), more: names.length > MAX_ROW_AVATARS };
}

/** "甲、乙、丙 等 5 人 正在在线编辑", or null when nobody edits online. */
export function editMarkText(node: Pick<Node, 'editing'>): string | null {
  const label = editingLabel(node as Node);
  return label ? `${label} 正在在线编辑` : null;
}

export type MarkKind = 'class' | 'lock' | 'follow' | 'content' | 'editing';

export interface StatusMark {
  kind: MarkKind;
  label: string;
  /** Only the classification mark is tinted, with its own colour. */
  tint?: { color: string; background: string };
  /** The content check's state, for its icon. */
  state?: string;
}

const CONTENT_LABELS: Readonly<Record<string, string>> = { pending: '正在检查内容', skipped: '未检查内容', hit: '内容受限' };

export function statusMarks(node: Node): StatusMark[] {
  const marks: StatusMark[] = [];
  if ((node.classification ?? 0) > 0) {
    const color = node.classification_color || '#8F959E';
    marks.push({ kind: 'class', label: `密级：${node.classification_name || '已标密'}`, tint: { color, background: `${color}22` } });
  }
  if (node.edit_mode === 'exclusive') {
    const holder = (node.lock?.holder_name ?? '').trim();
    marks.push({ kind: 'lock', label: holder ? `${holder} 正在独占编辑` : '独占编辑' });
  }
  if (node.followed) marks.push({ kind: 'follow', label: '已关注，变更会通知' });
  const content = node.content_status ? CONTENT_LABELS[node.content_status] : undefined;
  if (content) marks.push({ kind: 'content', label: content, state: node.content_status });
  const editing = editMarkText(node);
  if (editing) marks.push({ kind: 'editing', label: editing });
  return marks;
}

/** Who created or uploaded it, said only where several people share the place. */
export function uploaderText(node: Node, viewerId: string | null | undefined): { text: string; mine: boolean } | null {
  if (!isTeamNode(node) && !inCollab(node)) return null;
  const verb = isFolder(node) ? '创建' : '上传';
  if (viewerId && node.creator_id === viewerId) return { text: `由我${verb}`, mine: true };
  const name = (node.creator_name ?? '').trim();
  return name ? { text: `${name} ${verb}`, mine: false } : null;
}

export interface RowMeta {
  text: string;
  uploader: { text: string; mine: boolean } | null;
}

export function rowMeta(node: Node, viewerId: string | null | undefined, meta?: string, now: number = Date.now()): RowMeta {
  if (meta != null) return { text: meta, uploader: null };
  const when = formatRelative(node.mtime, now);
  const parts = isFolder(node) ? [when] : [formatBytes(node.size), when];
  const comments = node.comment_count ?? 0;
  if (!isFolder(node) && comments > 0) parts.push(`${comments} 条评论`);
  return { text: parts.join(' · '), uploader: uploaderText(node, viewerId) };
}
