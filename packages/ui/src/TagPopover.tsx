// The tag pop-over beside the sidebar's "我的标签" entry: a menu, worked by keyboard as every
// pop-up menu is (see menuKeys); a tag's "×" is an entry of its own.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useDismiss } from './dismiss';
import { useMenuKeys } from './menuKeys';
import { NameText, visibleName } from './nameText';
import { boxOf, tagPopoverPlacement, windowSize, type PanelPlacement } from './placement';
import { Portal } from './portal';
import { COLLAB_TAG_COLOR } from './tagColors';

export interface SidebarTag {
  name: string;
  color: string;
}

export interface TagPopoverProps {
  anchor: RefObject<HTMLElement | null>;
  onClose: () => void;
  tags: readonly SidebarTag[];
  /** The tag page is open on this tag. */
  activeTag?: string | null;
  onOpenTag?: (name: string) => void;
  onDeleteTag?: (name: string) => void;
  onCreateTag?: () => void;
  showCollab?: boolean;
  collabActive?: boolean;
  onOpenCollab?: () => void;
}

export function TagPopover(p: TagPopoverProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<PanelPlacement | null>(null);
  const { anchor, onClose } = p;
  // The entries take the focus once placed: a hidden panel cannot hold it.
  const keys = useMenuKeys(pos !== null, panel, () => anchor.current, onClose);
  useDismiss(true, [anchor, panel], keys.dismiss);
  const collab = !!(p.showCollab && p.onOpenCollab);
  useLayoutEffect(() => {
    const place = () => {
      if (anchor.current) setPos(tagPopoverPlacement(boxOf(anchor.current), windowSize()));
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [anchor, p.tags.length, collab]);

  const choose = keys.pick;
  const { onOpenTag, onDeleteTag, onCreateTag, onOpenCollab } = p;
  return (
    <Portal>
      <div
        ref={panel}
        className="tag-pop"
        role="menu"
        aria-label="我的标签"
        onKeyDown={keys.onKeyDown}
        style={pos ? { left: pos.left, top: pos.top, width: pos.width, height: pos.height } : { visibility: 'hidden', left: 0, top: 0 }}
      >
        <div className="tag-pop-list">
          {collab && onOpenCollab && (
            <button type="button" role="menuitem" tabIndex={-1} className={`tag-pop-item${p.collabActive ? ' active' : ''}`} onClick={choose(onOpenCollab)}>
              <span className="dot" style={{ background: COLLAB_TAG_COLOR }} />
              <span className="tag-pop-name">协作</span>
            </button>
          )}
          {p.tags.map((t) => (
            <div key={t.name} className={`tag-pop-row${p.activeTag === t.name ? ' active' : ''}`}>
              {onOpenTag ? (
                <button
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  className="tag-pop-item"
                  aria-current={p.activeTag === t.name ? 'true' : undefined}
                  onClick={choose(() => onOpenTag(t.name))}
                >
                  <span className="dot" style={{ background: t.color }} />
                  <span className="tag-pop-name">
                    <NameText name={t.name} />
                  </span>
                </button>
              ) : (
                // Nothing opens a tag here: the name is shown, not offered.
                <span className="tag-pop-item static">
                  <span className="dot" style={{ background: t.color }} />
                  <span className="tag-pop-name">
                    <NameText name={t.name} />
                  </span>
                </span>
              )}
              {onDeleteTag && (
                <button
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  className="tag-pop-del"
                  title="从我的标签移除"
                  aria-label={`从我的标签移除 ${visibleName(t.name)}`}
                  onClick={choose(() => onDeleteTag(t.name))}
                >
                  ×
                </button>
              )}
            </div>
          ))}
          {!collab && p.tags.length === 0 && <div className="tag-pop-empty">还没有标签</div>}
        </div>
        {onCreateTag && (
          <button type="button" role="menuitem" tabIndex={-1} className="tag-pop-create" onClick={choose(onCreateTag)}>
            新增标签
          </button>
        )}
      </div>
    </Portal>
  );
}
