// The icon of a notification's kind: a link for a share, a bubble for a comment, a ticked circle
// for a task, a clipboard for an approval and a loudspeaker for everything else.

import { LineIcon } from '@harbex/ui';

export function NoticeIcon({ type }: { type: string }) {
  switch (type) {
    case 'share.inbox':
      return (
        <LineIcon>
          <path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1" />
          <path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" />
        </LineIcon>
      );
    case 'comment.mention':
      return (
        <LineIcon>
          <path d="M4 5h16v11H9l-5 4z" />
        </LineIcon>
      );
    case 'task.done':
      return (
        <LineIcon>
          <circle cx="12" cy="12" r="8" />
          <path d="M8.5 12.5l2.5 2.5 4.5-5" />
        </LineIcon>
      );
    case 'approval':
      return (
        <LineIcon>
          <rect x="6" y="5" width="12" height="15" rx="1.5" />
          <path d="M9 4h6v3H9zM9.5 13l2 2 3.5-4" />
        </LineIcon>
      );
    default:
      return (
        <LineIcon>
          <path d="M4 10v4h3l6 4V6L7 10z" />
          <path d="M16.5 9a4 4 0 0 1 0 6" />
        </LineIcon>
      );
  }
}
