// The phone's line icons: 24-unit grid, no fill, the current colour, 22 px unless told otherwise.
// File glyphs are the shared file icons, so that both interfaces show a file alike.

import type { ReactNode } from 'react';
import { FileIcon, LineIcon, type FileIconProps } from '@harbex/ui';

export interface IconProps {
  size?: number;
}

const icon = (paths: ReactNode) =>
  function MobileIcon({ size = 22 }: IconProps) {
    return <LineIcon size={size}>{paths}</LineIcon>;
  };

export const SearchIcon = icon(<path d="M10.5 17.5a7 7 0 1 0 0-14 7 7 0 0 0 0 14zM15.6 15.6l4.9 4.9" />);
export const BellIcon = icon(<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15zM10 20.5a2 2 0 0 0 4 0" />);
export const TransferIcon = icon(<path d="M7.5 19.5v-14M4 9l3.5-3.5L11 9M16.5 4.5v14M13 15l3.5 3.5L20 15" />);
export const MoreIcon = icon(<path d="M5.5 12h.01M12 12h.01M18.5 12h.01" strokeWidth={3} />);
export const ExitIcon = icon(<path d="M14.5 4.5h-8a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h8M10.5 12h10M17 8.5l3.5 3.5-3.5 3.5" />);
export const BackIcon = icon(<path d="M15 5l-7 7 7 7" />);
export const CloseIcon = icon(<path d="M6 6l12 12M18 6L6 18" />);
export const CheckIcon = icon(<path d="M5 12.5l4.5 4.5L19 7.5" />);
export const PlusIcon = icon(<path d="M12 5v14M5 12h14" />);
export const SortIcon = icon(<path d="M7 5v14M3.5 15.5 7 19l3.5-3.5M17 19V5M13.5 8.5 17 5l3.5 3.5" />);
export const FolderIcon = icon(<path d="M3.5 7.5A2 2 0 0 1 5.5 5.5h4l2 2h7a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />);
export const ChevronRightIcon = icon(<path d="M9 5l7 7-7 7" />);

export function FileGlyph({ node, size = 'md', className }: FileIconProps) {
  return <FileIcon node={node} size={size} className={className ? `m-glyph ${className}` : 'm-glyph'} />;
}
