// Line icons of the chrome: 18 px on a 24-unit grid, no fill, the current colour.
import type { ReactNode } from 'react';
import type { NavKey } from './nav';

export function LineIcon({ children, size = 18 }: { children: ReactNode; size?: number }) {
  return (
    <svg
      className="line-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

const PATHS: Record<NavKey, ReactNode> = {
  files: <path d="M3.5 7.5A2 2 0 0 1 5.5 5.5h4l2 2h7a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />,
  ask: <path d="M5 4.5h9.5L19 9v10.5H5zM14.5 4.5V9H19M8.5 13h7M8.5 16.5h4.5" />,
  recent: <path d="M12 20.5a8.5 8.5 0 1 0 0-17 8.5 8.5 0 0 0 0 17zM12 7.5V12l3 2" />,
  favorites: <path d="M12 4l2.4 5 5.4.7-4 3.7 1 5.4L12 16.2 7.2 18.8l1-5.4-4-3.7 5.4-.7z" />,
  follows: <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12zM12 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z" />,
  teams: <path d="M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7zM2.5 20c.5-3.5 3.2-5.5 6.5-5.5s6 2 6.5 5.5M16 4.5a3.3 3.3 0 0 1 0 6.3M18 14.5c2 .7 3.2 2.6 3.5 5" />,
  shares: <path d="M17.5 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM6.5 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM17.5 21a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM8.7 10.8l6.6-3.6M8.7 13.2l6.6 3.6" />,
  shared: <path d="M17.5 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM6.5 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM17.5 21a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM8.7 10.8l6.6-3.6M8.7 13.2l6.6 3.6" />,
  notifications: <path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15zM10 20.5a2 2 0 0 0 4 0" />,
  transfers: <path d="M7.5 19.5v-14M4 9l3.5-3.5L11 9M16.5 4.5v14M13 15l3.5 3.5L20 15" />,
  trash: <path d="M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5" />,
  settings: <path d="M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 12l1.8-1.2-1.8-3.2-2.1.6a7 7 0 0 0-1.7-1l-.5-2.2h-3.4l-.5 2.2a7 7 0 0 0-1.7 1l-2.1-.6L3.2 10.8 5 12l-1.8 1.2 1.8 3.2 2.1-.6a7 7 0 0 0 1.7 1l.5 2.2h3.4l.5-2.2a7 7 0 0 0 1.7-1l2.1.6 1.8-3.2z" />,
  sync: <path d="M19.5 8.5A8 8 0 0 0 5 7M4.5 15.5A8 8 0 0 0 19 17M19.5 4v4.5H15M4.5 20v-4.5H9" />,
  tags: <path d="M3.5 12.3V4.5a1 1 0 0 1 1-1h7.8l8.2 8.2a1 1 0 0 1 0 1.4l-7.1 7.1a1 1 0 0 1-1.4 0zM8 9a1 1 0 1 0 0-2 1 1 0 0 0 0 2z" />,
};

export function NavIcon({ name }: { name: NavKey }) {
  return <LineIcon>{PATHS[name]}</LineIcon>;
}

export function BellIcon() {
  return <LineIcon>{PATHS.notifications}</LineIcon>;
}

export function TransferIcon() {
  return <LineIcon>{PATHS.transfers}</LineIcon>;
}

export function UploadIcon() {
  return (
    <LineIcon>
      <path d="M12 16V5M7.5 9.5 12 5l4.5 4.5M5 19.5h14" />
    </LineIcon>
  );
}

export function SearchIcon() {
  return (
    <LineIcon>
      <path d="M11 18.5a7.5 7.5 0 1 0 0-15 7.5 7.5 0 0 0 0 15zM16.5 16.5 21 21" />
    </LineIcon>
  );
}

// Marks drawn where a symbol stands in a text or an empty state. They are the app's own drawings
// rather than emoji: a machine without a colour-emoji font would show empty boxes.

/** The empty list's folder. */
export function FolderMark({ size = 44 }: { size?: number }) {
  return <LineIcon size={size}>{PATHS.files}</LineIcon>;
}

/** A failed list's warning triangle. */
export function WarnMark({ size = 44 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M12 4 2.8 19.5h18.4zM12 10v4.5M12 17.2v.1" />
    </LineIcon>
  );
}

/** A password on a share. */
export function LockIcon({ size = 14 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M6 10.5h12v9.5H6zM8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5M12 14v2.5" />
    </LineIcon>
  );
}

/** A share link. */
export function LinkIcon({ size = 14 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.6 6.7M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.5-1.5" />
    </LineIcon>
  );
}
