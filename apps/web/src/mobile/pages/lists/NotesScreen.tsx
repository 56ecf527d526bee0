// The notifications, read and unread, newest first. Opening one marks it read and goes where it
// points: the shares overlay for a share, the comment for a mention, the node otherwise. The
// frame's unread count is the service's number, asked again after every change.

import { formatRelative, messageOf, nodeApi, noticeKind, notificationApi, type Notification } from '@harbex/core';
import { NameText, useLoader } from '@harbex/ui';
import { useMobile } from '../../frame/MobileContext';
import { EmptyState, FailState, isFolder, Page, SkeletonList } from '../../ui';
import './lists.css';

export const NOTES_PAGE_SIZE = 50;

const TYPE_COLORS: Readonly<Record<string, string>> = {
  'share.inbox': '#34c77b',
  'comment.mention': '#7c5cff',
  'task.done': '#ff9f43',
  approval: '#2b6fff',
  system: '#8f959e',
};
const OTHER_COLOR = '#8f959e';

export const noteColor = (type: string): string => (Object.prototype.hasOwnProperty.call(TYPE_COLORS, type) ? TYPE_COLORS[type] : OTHER_COLOR);

const NO_NOTES: Notification[] = [];

export function NotesScreen({ onBack }: { onBack: () => void }) {
  const api = useMobile();
  const notes = useLoader(async () => (await notificationApi.list({ page: 1, page_size: NOTES_PAGE_SIZE }))?.list ?? NO_NOTES, [], {
    initial: NO_NOTES,
    onLoaded: () => api.refreshNotes(),
  });
  const rows = notes.data;
  const anyUnread = rows.some((n) => !n.read) || api.unreadNotes > 0;

  const readAll = async () => {
    try {
      await notificationApi.readAll();
    } catch (error) {
      api.toast(messageOf(error), 'err');
    }
    await notes.reload();
  };

  const goTo = async (note: Notification) => {
    switch (noticeKind(note)) {
      case 'share':
        api.pop();
        api.openShares('inbox');
        return;
      case 'comment':
        if (!note.node_id) {
          api.toast('无法打开评论', 'warn');
          return;
        }
        api.push({ id: 'comments', node: await nodeApi.get(note.node_id), commentId: note.comment_id ?? undefined });
        return;
      case 'file': {
        const node = await nodeApi.get(note.node_id!);
        if (isFolder(node)) api.locate(node);
        else api.preview(node);
        return;
      }
      default:
    }
  };

  const open = async (note: Notification) => {
    try {
      if (!note.read) {
        await notificationApi.read(note.id);
        notes.update((list) => list.map((n) => (n.id === note.id ? { ...n, read: true } : n)));
        api.refreshNotes();
      }
      await goTo(note);
    } catch (error) {
      api.toast(messageOf(error), 'err');
    }
  };

  const extra = anyUnread ? (
    <button type="button" className="m-head-btn" onClick={() => void readAll()}>
      全部已读
    </button>
  ) : null;

  let body;
  if (notes.error) body = <FailState text={notes.error} onRetry={() => void notes.reload()} />;
  else if (notes.loading && rows.length === 0) body = <SkeletonList />;
  else if (rows.length === 0) body = <EmptyState text="没有通知" />;
  else {
    body = (
      <ul className="m-note-list">
        {rows.map((note) => (
          <li key={note.id}>
            <button type="button" className={note.read ? 'm-note' : 'm-note unread'} data-note-id={note.id} onClick={() => void open(note)}>
              <span className="m-note-dot" style={{ background: noteColor(note.type) }} aria-hidden="true" />
              <span className="m-note-text">
                <span className="m-note-title">
                  <NameText name={note.title || '通知'} wrap />
                </span>
                <span className="m-note-body">{note.content ? <NameText name={note.content} wrap /> : formatRelative(note.created_at)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Page title="通知" onBack={onBack} extra={extra} className="m-list-screen">
      {body}
    </Page>
  );
}
