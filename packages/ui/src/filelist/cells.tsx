// Row cells that put the node's people into words: who created it and who started the
// collaboration with which rights.
import { inCollab, isFile, isTeamNode } from '../nodeRules';
import { listPermFace } from '../permText';
import type { FileNode } from '../types';
import { collabShown } from './marks';

export function creatorText(node: FileNode, viewerId?: string | null): { text: string; title: string; own: boolean } {
  const verb = isFile(node) ? '上传' : '创建';
  const personal = !isTeamNode(node) && !inCollab(node);
  if (personal || (viewerId && node.creator_id === viewerId)) {
    const text = `由我${verb}`;
    return { text, title: text, own: true };
  }
  const name = (node.creator_name ?? '').trim();
  return { text: name || '—', title: `由${name || '未知'}${verb}`, own: false };
}

export function CreatorCell({ node, viewerId }: { node: FileNode; viewerId?: string | null }) {
  const c = creatorText(node, viewerId);
  return (
    <span className={`creator${c.own ? ' own' : ''}`} title={c.title}>
      {c.text}
    </span>
  );
}

export function bylineOf(node: FileNode, quietInheritedCollab?: boolean): { text: string; title: string; own: boolean } | null {
  if (!collabShown(node, quietInheritedCollab)) return null;
  const face = listPermFace(node.perm);
  if (node.collab_by) {
    return { text: `由 ${node.collab_by} 发起 · ${face.short}`, title: `由 ${node.collab_by} 发起协作。${face.detail}`, own: false };
  }
  return { text: `由我发起 · ${face.short}`, title: `由我发起协作。${face.detail}`, own: true };
}

export function Byline({ node, quiet }: { node: FileNode; quiet?: boolean }) {
  const b = bylineOf(node, quiet);
  if (!b) return null;
  return (
    <div className={`byline${b.own ? ' own' : ' other'}`} title={b.title}>
      {b.text}
    </div>
  );
}

export function commentsCounted(node: FileNode): boolean {
  return isFile(node) && (isTeamNode(node) || inCollab(node));
}

export function CommentButton<N extends FileNode>({ node, onComments }: { node: N; onComments?: (node: N) => void }) {
  const n = node.comment_count ?? 0;
  if (!onComments) return <span className="comment-count">{n}</span>;
  return (
    <button type="button" className="comment-btn" aria-label={`评论 ${n}`} title="评论" onClick={() => onComments(node)}>
      <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
        <path d="M4 5h16v11H9l-5 4z" />
      </svg>
      {n}
    </button>
  );
}
