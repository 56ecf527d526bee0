// One table row and one grid card of the file list. Both are memoised: a row draws again only
// when its node, its selection, its rename state or the list's look changes, so that a selection
// change or a page appended at the end does not redraw every other row.
import { memo, type KeyboardEvent, type ReactNode } from 'react';
import { formatRelative } from '@harbex/core';
import { ActBtn, ActIcon, ActPaths } from '../ActBtn';
import { FileIcon } from '../FileIcon';
import { MoreMenu } from '../MoreMenu';
import { isFile } from '../nodeRules';
import type { FileNode, ToastKind } from '../types';
import { Byline, CommentButton, commentsCounted, CreatorCell } from './cells';
import { CardTag, collabShown, CollabAvatars, ControlMarks, displayTags, EditingMark, RowTags } from './marks';
import { NameText, visibleName } from '../nameText';
import { RenameField } from './RenameField';
import { moreEntries, rowIcons, type RowActionContext } from './rowActions';

/** What every row of one list shares; stable while the list's look and offered actions stay. */
export interface RowLook<N extends FileNode> {
  ctx: RowActionContext<N>;
  selectable: boolean;
  hasFiles: boolean;
  renderName?: (node: N) => ReactNode;
  formatBytes: (n: number) => string;
  tagColors?: Readonly<Record<string, string>>;
  showComments: boolean;
  quietInheritedCollab?: boolean;
  hideFileMarks?: boolean;
  viewerId?: string | null;
  toggle: (id: string, on: boolean) => void;
  openByKey: (node: N, e: KeyboardEvent) => void;
  commitRename?: (node: N, name: string) => Promise<unknown>;
  renameNotice: (text: string, kind: ToastKind) => void;
  renameDone: () => void;
}

interface ItemProps<N extends FileNode> {
  node: N;
  on: boolean;
  renaming: boolean;
  look: RowLook<N>;
}

function NameCell<N extends FileNode>({ node, look, className, wrap }: { node: N; look: RowLook<N>; className: string; wrap?: boolean }) {
  return (
    <span className={className} title={visibleName(node.name)}>
      <NameText name={node.name} wrap={wrap}>
        {look.renderName?.(node)}
      </NameText>
    </span>
  );
}

function NameMarks<N extends FileNode>({ node, look }: { node: N; look: RowLook<N> }) {
  const quiet = look.quietInheritedCollab;
  return (
    <>
      {!look.hideFileMarks && <RowTags tags={displayTags(node, quiet)} colors={look.tagColors} />}
      {collabShown(node, quiet) && <CollabAvatars names={node.collaborators ?? []} />}
      <EditingMark node={node} />
      <ControlMarks node={node} />
      {node.starred && (
        <span className="star" role="img" aria-label="已收藏">
          ★
        </span>
      )}
    </>
  );
}

function RowImpl<N extends FileNode>({ node, on, renaming, look }: ItemProps<N>) {
  const { ctx } = look;
  const filesVariant = ctx.variant === 'files';
  const icons = rowIcons(node, ctx);
  const more = moreEntries(node, ctx);
  const onComments = ctx.variant === 'files' ? ctx.actions.onComments : undefined;
  return (
    <tr
      data-node-id={node.id}
      className={`file-row${on ? ' selected' : ''}`}
      aria-selected={on}
      tabIndex={0}
      onKeyDown={(e) => look.openByKey(node, e)}
    >
      {look.selectable && (
        <td className="c-check">
          <input type="checkbox" aria-label={`选择 ${visibleName(node.name)}`} checked={on} onChange={(e) => look.toggle(node.id, e.target.checked)} />
        </td>
      )}
      <td className="c-name">
        <div className="name-cell">
          <FileIcon node={node} size="sm" />
          <div className="name-main">
            <div className="name-line">
              {renaming && look.commitRename ? (
                <RenameField node={node} onCommit={look.commitRename} onNotice={look.renameNotice} onDone={look.renameDone} />
              ) : (
                <NameCell node={node} look={look} className="name-text" />
              )}
              <NameMarks node={node} look={look} />
            </div>
            <Byline node={node} quiet={look.quietInheritedCollab} />
          </div>
        </div>
      </td>
      {look.hasFiles && <td className="c-size">{isFile(node) ? look.formatBytes(node.size) : ''}</td>}
      {filesVariant && (
        <td className="c-creator">
          <CreatorCell node={node} viewerId={look.viewerId} />
        </td>
      )}
      <td className="c-time">{formatRelative(node.mtime)}</td>
      {filesVariant && <td className="c-comments">{commentsCounted(node) && <CommentButton node={node} onComments={onComments} />}</td>}
      <td className="c-actions">
        <div className="row-actions">
          {icons.map((ic) => (
            <ActBtn key={ic.key} tip={ic.label} className={`act-${ic.key}${ic.key === 'purge' || ic.key === 'trash' ? ' danger' : ''}`} onClick={ic.run}>
              <ActIcon>{ActPaths[ic.key]}</ActIcon>
            </ActBtn>
          ))}
          {more.length > 0 && <MoreMenu items={more} />}
        </div>
      </td>
    </tr>
  );
}

function CardImpl<N extends FileNode>({ node, on, look }: ItemProps<N>) {
  const quiet = look.quietInheritedCollab;
  const onComments = look.ctx.variant === 'files' ? look.ctx.actions.onComments : undefined;
  return (
    <div
      data-node-id={node.id}
      className={`card${on ? ' selected' : ''}`}
      role="listitem"
      aria-label={visibleName(node.name)}
      tabIndex={0}
      onKeyDown={(e) => look.openByKey(node, e)}
    >
      {look.selectable && (
        <input type="checkbox" className="card-check" aria-label={`选择 ${visibleName(node.name)}`} checked={on} onChange={(e) => look.toggle(node.id, e.target.checked)} />
      )}
      {!look.hideFileMarks && <CardTag tags={displayTags(node, quiet)} colors={look.tagColors} />}
      <FileIcon node={node} size="lg" className="card-icon" />
      <NameCell node={node} look={look} className="card-name" wrap />
      {collabShown(node, quiet) && <CollabAvatars names={node.collaborators ?? []} />}
      <Byline node={node} quiet={quiet} />
      <EditingMark node={node} />
      <div className="card-meta">
        <span>{isFile(node) ? look.formatBytes(node.size) : formatRelative(node.mtime)}</span>
        {look.showComments && onComments && isFile(node) && <CommentButton node={node} onComments={onComments} />}
      </div>
    </div>
  );
}

export const FileRow = memo(RowImpl) as typeof RowImpl;
export const FileCard = memo(CardImpl) as typeof CardImpl;
