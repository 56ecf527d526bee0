// One node in a phone list: glyph, name with its tags and marks, the collaboration flag and the
// meta line, over up to two swipe buttons. Press, long press and swipe come from useRowGesture.

import { memo, useMemo, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import type { Node } from '@harbex/core';
import { NameText } from '@harbex/ui';
import { useMobile } from '../frame/MobileContext';
import { CheckIcon, FileGlyph } from './icons';
import { collabAvatars, collabFlag, rowMeta, rowTags, statusMarks, tagColorMap, type StatusMark } from './rowText';
import { MAX_SWIPE_BUTTONS, swipeWidth, useRowGesture } from './rowGesture';
import './ui.css';

export interface SwipeAction {
  key: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export type RowDensity = 'compact' | 'comfortable';

export interface FileRowProps {
  node: Node;
  density?: RowDensity;
  /** Tag colours by name; the signed-in user's tags when absent. */
  colors?: Readonly<Record<string, string>>;
  /** No flag for a collaboration the node only inherits (inside a shared folder). */
  quietCollab?: boolean;
  /** No tags and no collaboration flag. */
  hideMarks?: boolean;
  selecting?: boolean;
  checked?: boolean;
  /** The swipe buttons are uncovered. */
  open?: boolean;
  /** Replaces the size, time and uploader line. */
  meta?: string;
  onOpenChange?: (open: boolean, node: Node) => void;
  onPress?: (node: Node) => void;
  onLongPress?: (node: Node) => void;
  onCheck?: (node: Node) => void;
  /** The first two become swipe buttons. */
  actions?: readonly SwipeAction[];
}

const onSwipeButton = (target: EventTarget) => target instanceof Element && target.closest('.m-row-swipe') !== null;

function MarkGlyph({ mark }: { mark: StatusMark }) {
  const paths: Record<StatusMark['kind'], ReactNode> = {
    class: <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6z" />,
    lock: <path d="M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3" />,
    follow: <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12zM12 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z" />,
    content:
      mark.state === 'hit' ? (
        <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM9 9l6 6M15 9l-6 6" />
      ) : mark.state === 'pending' ? (
        <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM12 8v4l2.5 1.5" />
      ) : (
        <path d="M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6zM9 12h6" />
      ),
    editing: <path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4" />,
  };
  return (
    <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {paths[mark.kind]}
    </svg>
  );
}

function Marks({ marks }: { marks: StatusMark[] }) {
  if (marks.length === 0) return null;
  return (
    <span className="m-row-marks">
      {marks.map((mark) => {
        const style: CSSProperties | undefined = mark.tint ? { color: mark.tint.color, background: mark.tint.background } : undefined;
        return (
          <span key={mark.kind} className={`m-mark ${mark.kind}`} style={style} title={mark.label} aria-label={mark.label} role="img">
            <MarkGlyph mark={mark} />
          </span>
        );
      })}
    </span>
  );
}

interface RowViewProps extends FileRowProps {
  viewerId: string;
  tagColors: Readonly<Record<string, string>>;
}

const FileRowView = memo(function FileRowView({
  node,
  density = 'comfortable',
  colors,
  quietCollab = false,
  hideMarks = false,
  selecting = false,
  checked = false,
  open,
  meta,
  onOpenChange,
  onPress,
  onLongPress,
  onCheck,
  actions = [],
  viewerId,
  tagColors,
}: RowViewProps) {
  const [ownOpen, setOwnOpen] = useState(false);
  const buttons = actions.slice(0, MAX_SWIPE_BUTTONS);
  const width = selecting ? 0 : swipeWidth(buttons.length);
  const isOpen = width > 0 && (open ?? ownOpen);

  const setOpen = (next: boolean) => {
    if (open === undefined) setOwnOpen(next);
    onOpenChange?.(next, node);
  };
  const gesture = useRowGesture({
    width,
    open: isOpen,
    selecting,
    onOpenChange: setOpen,
    onPress: () => onPress?.(node),
    onLongPress: () => onLongPress?.(node),
    onCheck: () => onCheck?.(node),
  });

  const offset = gesture.drag ?? (isOpen ? -width : 0);
  const tags = hideMarks ? null : rowTags(node, colors ?? tagColors);
  const flag = hideMarks ? null : collabFlag(node, quietCollab);
  const avatars = collabAvatars(node);
  const marks = statusMarks(node);
  const line = rowMeta(node, viewerId, meta);

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    // The keyboard's long press: the context-menu key, or Shift+F10.
    if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      event.preventDefault();
      if (!selecting) onLongPress?.(node);
      return;
    }
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (selecting) onCheck?.(node);
    else onPress?.(node);
  };
  // A tap reaches only uncovered buttons; a keyboard or screen reader press (no pointer) reaches
  // them wherever they are.
  const runAction = (action: SwipeAction, fromKeyboard: boolean) => {
    if (!isOpen && !fromKeyboard) return;
    setOpen(false);
    action.onSelect();
  };

  const metaLine = (
    <span className="m-row-meta">
      {line.text}
      {line.uploader && (
        <>
          {line.text && ' · '}
          <span className={line.uploader.mine ? 'm-row-by mine' : 'm-row-by'}>{line.uploader.text}</span>
        </>
      )}
    </span>
  );

  return (
    <div
      className={`m-row ${density}${checked ? ' checked' : ''}${isOpen ? ' open' : ''}`}
      data-node-id={node.id}
      {...gesture.handlers}
      // A touch may start on a button still uncovered while the row slides shut: the whole row
      // takes the gesture, except taps on the buttons of an open row.
      onPointerDown={(event) => {
        if (isOpen && onSwipeButton(event.target)) gesture.pass();
        else gesture.handlers.onPointerDown(event);
      }}
      onClickCapture={(event) => {
        // A keyboard click (detail 0) follows no press.
        if (event.detail === 0 || !gesture.takeClick()) return;
        event.preventDefault();
        event.stopPropagation();
      }}
      // The row acted on the release already: the click the browser makes from the tap would
      // land on whatever the press just opened.
      onTouchEnd={(event) => {
        if (event.cancelable && !(isOpen && onSwipeButton(event.target))) event.preventDefault();
      }}
      // The focus leaving the row covers its buttons again.
      onBlur={(event) => {
        if (isOpen && !event.currentTarget.contains(event.relatedTarget as globalThis.Node | null) && event.relatedTarget !== null) setOpen(false);
      }}
    >
      <div
        className="m-row-main"
        role="button"
        tabIndex={0}
        aria-pressed={selecting ? checked : undefined}
        // The row gives up its right end to the buttons rather than sliding away: its icon and
        // name stay on screen, the name cut shorter.
        style={offset ? { marginRight: -offset } : undefined}
        data-dragging={gesture.drag !== null ? '' : undefined}
        onKeyDown={onKey}
        onContextMenu={(event) => event.preventDefault()}
      >
        {selecting && (
          <span className={checked ? 'm-row-check on' : 'm-row-check'} aria-hidden="true">
            {checked && <CheckIcon size={14} />}
          </span>
        )}
        <FileGlyph node={node} size="md" />
        <div className="m-row-body">
          <div className="m-row-top">
            <span className="m-row-name">
              <NameText name={node.name} />
            </span>
            {tags?.shown.map((tag) => (
              <span key={tag.name} className="m-tag" style={{ background: tag.background, color: tag.color }}>
                <NameText name={tag.name} />
              </span>
            ))}
            {tags && tags.more > 0 && <span className="m-tag more">+{tags.more}</span>}
            {avatars.initials.length > 0 && (
              <span className="m-avatars" role="img" aria-label={`协作者：${(node.collaborators ?? []).join('、')}`}>
                {avatars.initials.map((initial, i) => (
                  <span key={i} className="m-avatar">
                    {initial}
                  </span>
                ))}
                {avatars.more && <span className="m-avatar more">+</span>}
              </span>
            )}
            <Marks marks={marks} />
            {node.starred && (
              <span className="m-star" role="img" title="已收藏" aria-label="已收藏">
                ★
              </span>
            )}
          </div>
          {flag && <div className={flag.mine ? 'm-row-flag mine' : 'm-row-flag'}>{flag.text}</div>}
          {density === 'comfortable' && metaLine}
        </div>
        {density === 'compact' && metaLine}
      </div>
      {/* After the row in the focus order: Tab from a row reaches its actions, and focusing one
          uncovers them. */}
      {width > 0 && (
        <div className="m-row-swipe" style={{ width }}>
          {buttons.map((action, i) => (
            <button
              key={action.key}
              type="button"
              className={`m-swipe-btn${action.danger ? ' danger' : i === 0 ? ' first' : ''}`}
              onFocus={() => {
                if (!isOpen) setOpen(true);
              }}
              onClick={(event) => runAction(action, event.detail === 0)}
            >
              {action.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
});

/** The frame's state changes often (transfers, counts): only the viewer and the tag colours reach
 *  the rows, so that a long list does not redraw on every change. */
export function FileRow(props: FileRowProps) {
  const { me, tags } = useMobile();
  const tagColors = useMemo(() => tagColorMap(tags), [tags]);
  return <FileRowView {...props} viewerId={me.id} tagColors={tagColors} />;
}
