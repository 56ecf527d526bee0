// Vector file icons on a 32-unit grid: a folder, a picture frame for images and a folded page
// with a small white glyph for everything else, each in its kind's gradient.
import { useId, type ReactNode } from 'react';
import { fileKindOf, type FileKindName } from './fileKind';

const SIZES = { sm: 18, md: 28, lg: 56 } as const;

export interface FileIconProps {
  node: { node_type: number; name: string; category?: string | null };
  size?: keyof typeof SIZES;
  className?: string;
}

const PAGE = 'M9 2h10.5L27 9.5V28a2 2 0 0 1-2 2H9a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z';
const FOLD = 'M19.5 2v5.5a2 2 0 0 0 2 2H27z';

const line = { fill: 'none', stroke: '#fff', strokeWidth: 1.6, strokeLinecap: 'round', strokeLinejoin: 'round' } as const;

function glyph(kind: FileKindName): ReactNode {
  switch (kind) {
    case 'doc':
    case 'txt':
      return <path {...line} d="M11.5 15h11M11.5 19h11M11.5 23h7" />;
    case 'xls':
      return <path {...line} d="M11 14h12v10H11zM11 19h12M17 14v10" />;
    case 'ppt':
      return <path {...line} d="M11 14h12v8H11zM17 22v3M14 25h6M14 19.5l2-2 2 1.5 2.5-2.5" />;
    case 'pdf':
      return <path {...line} d="M12 24c3-2 7-8 5.5-10.5-1-1.5-2.5 1-1 4s4.5 5 6 4.5c1.5-.6-1-2-6-1s-6 3-4.5 3" />;
    case 'video':
      return <path d="M14 14.5v9l7.5-4.5z" fill="#fff" />;
    case 'audio':
      return <path {...line} d="M15 23V14.5l7-1.5V21M15 23a2 2 0 1 1-4 0 2 2 0 0 1 4 0zM22 21a2 2 0 1 1-4 0 2 2 0 0 1 4 0z" />;
    case 'zip':
      return <path {...line} d="M17 4v2M17 8v2M17 12v2M15.5 16h3v4h-3z" />;
    case 'md':
      return <path {...line} d="M11 23v-7l3 3.5 3-3.5v7M21 16v7M19 21l2 2 2-2" />;
    case 'code':
      return <path {...line} d="M14 16l-3 3.5 3 3.5M20 16l3 3.5-3 3.5M18 15l-2 9" />;
    case 'app':
      return <path {...line} d="M11 17l6-3 6 3v6l-6 3-6-3zM11 17l6 3 6-3M17 20v6" />;
    case 'design':
      return <path {...line} d="M12 25l2-6 6-5 3 3-5 6zM14 19l3 3" />;
    case 'font':
      return <path {...line} d="M12 25l5-11 5 11M13.8 21h6.4" />;
    case 'book':
      return <path {...line} d="M11 14.5c2-1 4-1 6 .5 2-1.5 4-1.5 6-.5V24c-2-1-4-1-6 .5-2-1.5-4-1.5-6-.5zM17 15v9.5" />;
    case 'disk':
      return <path {...line} d="M22.5 19.5a5.5 5.5 0 1 1-11 0 5.5 5.5 0 0 1 11 0zM18 19.5a1 1 0 1 1-2 0 1 1 0 0 1 2 0z" />;
    default:
      return <path {...line} d="M11.5 17h11M11.5 21h8" />;
  }
}

function badgeText(badge: string): ReactNode {
  const n = badge.length;
  const size = n <= 2 ? 11 : n === 3 ? 9 : 7.5;
  return (
    <text
      x="17"
      y="23.5"
      textAnchor="middle"
      fill="#fff"
      fontSize={size}
      fontWeight={700}
      fontFamily="-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif"
      {...(n === 4 ? { textLength: 20, lengthAdjust: 'spacingAndGlyphs' } : {})}
    >
      {badge}
    </text>
  );
}

export function FileIcon({ node, size = 'md', className }: FileIconProps) {
  const k = fileKindOf(node);
  const gid = `fi${useId().replace(/:/g, '')}`;
  const px = SIZES[size];
  const fill = `url(#${gid})`;
  let body: ReactNode;
  if (k.kind === 'folder') {
    body = (
      <>
        <path d="M3 8a2.5 2.5 0 0 1 2.5-2.5h6.3l2.7 2.7h12a2.5 2.5 0 0 1 2.5 2.5V25a2.5 2.5 0 0 1-2.5 2.5h-21A2.5 2.5 0 0 1 3 25z" fill={fill} />
        <path d="M3 12.5A2.5 2.5 0 0 1 5.5 10h21a2.5 2.5 0 0 1 2.5 2.5V25a2.5 2.5 0 0 1-2.5 2.5h-21A2.5 2.5 0 0 1 3 25z" fill="#fff" fillOpacity={0.22} />
      </>
    );
  } else if (k.kind === 'img') {
    body = (
      <>
        <rect x="3" y="5" width="26" height="22" rx="3" fill={fill} />
        <circle cx="11" cy="12" r="2.3" fill="#fff" />
        <path d="M5 24l7-7 4.5 4.5 3.5-3.5 6 6z" fill="#fff" fillOpacity={0.9} />
      </>
    );
  } else {
    body = (
      <>
        <path d={PAGE} fill={fill} />
        <path d={FOLD} fill="#fff" fillOpacity={0.45} />
        {k.badge ? badgeText(k.badge) : glyph(k.kind)}
      </>
    );
  }
  return (
    <svg
      className={`file-icon file-icon-${k.kind}${className ? ` ${className}` : ''}`}
      width={px}
      height={px}
      viewBox="0 0 32 32"
      role="img"
      aria-label={k.label}
    >
      <defs>
        <linearGradient id={gid} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor={k.from} />
          <stop offset="1" stopColor={k.to} />
        </linearGradient>
      </defs>
      {body}
    </svg>
  );
}
