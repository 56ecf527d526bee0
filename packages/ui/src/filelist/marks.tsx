// The marks beside a node's name: tag chips, collaborator avatars, the online-editing mark and
// the state marks (classification, exclusive editing, follow, content check).
import { useState, type CSSProperties, type ReactNode } from 'react';
import { useHideOnScroll } from '../hooks';
import { hasCollab } from '../nodeRules';
import { boxOf, hoverListPlacement, windowSize, type Point } from '../placement';
import { Portal } from '../portal';
import { COLLAB_TAG_COLOR, DEFAULT_TAG_COLOR, inkOn } from '../tagColors';
import { NameText, visibleName } from '../nameText';
import { useTip } from '../Tip';
import type { FileNode } from '../types';

export const COLLAB_TAG = '协作';

/** Elements that handle their own presses: the board starts no selection gesture on them. */
export const OWN_PRESS = { 'data-own-press': '' } as const;

export function collabShown(node: FileNode, quietInheritedCollab: boolean | undefined): boolean {
  return hasCollab(node) && !(quietInheritedCollab && node.collab_inherited);
}

export function displayTags(node: FileNode, quietInheritedCollab: boolean | undefined): string[] {
  const own = [...(node.tags ?? [])];
  if (!collabShown(node, quietInheritedCollab)) return own;
  return [COLLAB_TAG, ...own.filter((t) => t !== COLLAB_TAG)];
}

/** A tag's chip; `more` counts the further tags it stands for ("等3个"). */
function TagChip({ name, collab, colors, more = 0 }: { name: string; collab: boolean; colors?: Readonly<Record<string, string>>; more?: number }) {
  const bg = collab ? COLLAB_TAG_COLOR : (colors?.[name] ?? DEFAULT_TAG_COLOR);
  return (
    <span className="tag-chip" style={{ background: bg, color: inkOn(bg) }} title={collab ? '协作标识，仅展示' : visibleName(name)}>
      <NameText name={name} />
      {more > 0 && `等${more + 1}个`}
    </span>
  );
}

const tagList = (tags: readonly string[]) => tags.map(visibleName).join('、');

/** Shows a list of names under its anchor while the pointer or the focus is on it. */
function HoverList({ className, label, items, children }: { className: string; label: string; items: ReactNode; children: ReactNode }) {
  const [pos, setPos] = useState<Point | null>(null);
  useHideOnScroll(pos !== null, () => setPos(null));
  const show = (e: { currentTarget: HTMLElement }) => setPos(hoverListPlacement(boxOf(e.currentTarget), windowSize()));
  const hide = () => setPos(null);
  return (
    <span
      className={className}
      tabIndex={0}
      aria-label={label}
      onMouseEnter={show}
      onMouseLeave={hide}
      onFocus={show}
      onBlur={hide}
      {...OWN_PRESS}
    >
      {children}
      {pos && (
        <Portal>
          <div className="hover-list" role="tooltip" style={{ left: pos.left, top: pos.top }}>
            {items}
          </div>
        </Portal>
      )}
    </span>
  );
}

export function RowTags({ tags, colors }: { tags: readonly string[]; colors?: Readonly<Record<string, string>> }) {
  if (tags.length === 0) return null;
  const chip = (t: string, i: number) => <TagChip key={`${t}:${i}`} name={t} collab={i === 0 && t === COLLAB_TAG} colors={colors} />;
  const rest = tags.length - 3;
  return (
    <span className="row-tags" {...OWN_PRESS}>
      {tags.slice(0, 3).map(chip)}
      {rest > 0 && (
        <HoverList className="tag-more" label={`全部标签：${tagList(tags)}`} items={<span className="hover-tags">{tags.map(chip)}</span>}>
          +{rest}
        </HoverList>
      )}
    </span>
  );
}

export function CardTag({ tags, colors }: { tags: readonly string[]; colors?: Readonly<Record<string, string>> }) {
  if (tags.length === 0) return null;
  const first = tags[0];
  const chip = (t: string, i: number) => <TagChip key={`${t}:${i}`} name={t} collab={i === 0 && t === COLLAB_TAG} colors={colors} />;
  return (
    <HoverList className="card-tag" label={`标签：${tagList(tags)}`} items={<span className="hover-tags">{tags.map(chip)}</span>}>
      <TagChip name={first} collab={first === COLLAB_TAG} colors={colors} more={tags.length - 1} />
    </HoverList>
  );
}

const initial = (name: string) => [...name.trim()][0] ?? '?';

export function CollabAvatars({ names }: { names: readonly string[] }) {
  if (names.length === 0) return null;
  return (
    <HoverList
      className="avatars"
      label={`协作者：${names.join('、')}`}
      items={names.map((n, i) => (
        <div key={`${n}:${i}`} className="hover-name">
          {n}
        </div>
      ))}
    >
      {names.slice(0, 3).map((n, i) => (
        <span key={`${n}:${i}`} className="avatar-mini">
          {initial(n)}
        </span>
      ))}
      {names.length > 3 && <span className="avatar-mini more">+</span>}
    </HoverList>
  );
}

function MarkIcon({ children }: { children: ReactNode }) {
  return (
    <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

function Mark({ tip, className, style, children }: { tip: string; className: string; style?: CSSProperties; children: ReactNode }) {
  const { handlers, tip: bubble } = useTip(tip);
  return (
    <>
      <span className={`mark ${className}`} style={style} role="img" tabIndex={0} aria-label={tip} {...handlers} {...OWN_PRESS}>
        {children}
      </span>
      {bubble}
    </>
  );
}

export function editingLabel(node: FileNode): string | null {
  const names = node.editing?.names ?? [];
  if (names.length === 0) return null;
  const extra = node.editing?.extra ?? 0;
  return names.join('、') + (extra > 0 ? ` 等 ${names.length + extra} 人` : '');
}

export function EditingMark({ node }: { node: FileNode }) {
  const label = editingLabel(node);
  if (!label) return null;
  return (
    <Mark tip={`${label} 正在在线编辑`} className="mark-editing">
      <MarkIcon>
        <path d="M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4" />
      </MarkIcon>
      <span className="mark-text">{label}</span>
    </Mark>
  );
}

const CONTENT_TIPS: Record<string, string> = { pending: '正在检查内容', skipped: '未检查内容', hit: '内容受限' };

export function ControlMarks({ node }: { node: FileNode }) {
  const marks: ReactNode[] = [];
  if ((node.classification ?? 0) > 0) {
    const name = node.classification_name || '已标密';
    const color = node.classification_color || '#8f959e';
    marks.push(
      <Mark key="class" tip={`密级：${name}`} className="mark-class" style={{ color, background: `${color}22` }}>
        {node.classification_name || '密'}
      </Mark>,
    );
  }
  if (node.edit_mode === 'exclusive') {
    const holder = node.lock?.holder_name;
    marks.push(
      <Mark key="lock" tip={holder ? `${holder} 正在独占编辑` : '独占编辑'} className="mark-lock">
        <MarkIcon>
          <path d="M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3" />
        </MarkIcon>
      </Mark>,
    );
  }
  if (node.followed) {
    marks.push(
      <Mark key="follow" tip="已关注，变更会通知" className="mark-follow">
        <MarkIcon>
          <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12zM12 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z" />
        </MarkIcon>
      </Mark>,
    );
  }
  const content = node.content_status ? CONTENT_TIPS[node.content_status] : undefined;
  if (content) {
    marks.push(
      <Mark key="content" tip={content} className={`mark-content ${node.content_status}`}>
        <MarkIcon>
          {node.content_status === 'hit' ? (
            <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM9 9l6 6M15 9l-6 6" />
          ) : node.content_status === 'pending' ? (
            <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM12 8v4l2.5 1.5" />
          ) : (
            <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM9 12h6" />
          )}
        </MarkIcon>
      </Mark>,
    );
  }
  return marks.length ? <span className="marks">{marks}</span> : null;
}
