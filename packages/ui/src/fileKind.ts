// Which icon a file gets: by extension first, then by the service's category, then a badge
// with the extension's letters.
import { splitExt } from '@harbex/core';
import { NODE_TYPE } from '@harbex/shared';

export type FileKindName =
  | 'folder' | 'doc' | 'xls' | 'ppt' | 'pdf' | 'img' | 'video' | 'audio' | 'zip' | 'txt' | 'md'
  | 'code' | 'app' | 'design' | 'font' | 'book' | 'disk' | 'badge' | 'file';

export interface FileKind {
  kind: FileKindName;
  label: string;
  from: string;
  to: string;
  /** The extension in capitals, for the badge kind. */
  badge?: string;
}

const KINDS: Record<FileKindName, [label: string, from: string, to: string]> = {
  folder: ['文件夹', '#9FD4FF', '#3B82F6'],
  doc: ['文档', '#93C5FD', '#1D4ED8'],
  xls: ['表格', '#6EE7B7', '#059669'],
  ppt: ['演示文稿', '#FDBA74', '#EA580C'],
  pdf: ['PDF', '#FCA5A5', '#DC2626'],
  img: ['图片', '#DDD6FE', '#7C3AED'],
  video: ['视频', '#F9A8D4', '#DB2777'],
  audio: ['音频', '#67E8F9', '#0891B2'],
  zip: ['压缩包', '#CBD5E1', '#475569'],
  txt: ['文本', '#E2E8F0', '#64748B'],
  md: ['Markdown', '#A5B4FC', '#3730A3'],
  code: ['代码', '#818CF8', '#312E81'],
  app: ['安装包', '#C4B5FD', '#6D28D9'],
  design: ['设计稿', '#F9A8D4', '#BE185D'],
  font: ['字体', '#FCD34D', '#B45309'],
  book: ['电子书', '#5EEAD4', '#0F766E'],
  disk: ['磁盘镜像', '#93C5FD', '#1E3A8A'],
  badge: ['文件', '#CBD5E1', '#334155'],
  file: ['文件', '#CBD5E1', '#334155'],
};

// The lookup order matters: "pdf" first, then design, font, book, disk, markdown, code, ...
const BY_EXT: [FileKindName, string][] = [
  ['pdf', 'pdf'],
  ['design', 'psd psb ai sketch fig xd eps indd'],
  ['font', 'ttf otf woff woff2 ttc eot'],
  ['book', 'epub mobi azw azw3'],
  ['disk', 'iso dmg vhd vhdx vmdk'],
  ['md', 'md markdown mdown'],
  ['code', 'js jsx ts tsx vue py go java kt rs php c h cpp cs rb swift sql json xml yml yaml html css scss less sh'],
  ['xls', 'xls xlsx xlsm csv tsv ods et numbers'],
  ['doc', 'doc docx rtf odt wps pages dot dotx'],
  ['ppt', 'ppt pptx pps ppsx odp dps key'],
  ['txt', 'txt log ini conf cfg'],
  ['app', 'exe msi pkg apk ipa deb rpm'],
  ['img', 'png jpg jpeg gif bmp webp svg ico avif heic heif tif tiff jfif apng'],
  ['video', 'mp4 m4v webm mov mkv avi flv wmv mpeg mpg 3gp'],
  ['audio', 'mp3 wav flac aac ogg m4a opus wma aiff'],
  ['zip', 'zip rar 7z tar gz tgz bz2 xz zipx'],
];
const EXT_KIND = new Map<string, FileKindName>();
for (const [kind, list] of BY_EXT) for (const e of list.split(' ')) if (!EXT_KIND.has(e)) EXT_KIND.set(e, kind);

const CATEGORY_KINDS = new Set<FileKindName>(['doc', 'xls', 'ppt', 'pdf', 'img', 'video', 'audio', 'zip']);

function make(kind: FileKindName, badge?: string): FileKind {
  const [label, from, to] = KINDS[kind];
  return badge ? { kind, label: `${badge} 文件`, from, to, badge } : { kind, label, from, to };
}

export function fileKindOf(node: { node_type: number; name: string; category?: string | null }): FileKind {
  if (node.node_type === NODE_TYPE.FOLDER) return make('folder');
  const { ext } = splitExt(node.name);
  const byExt = EXT_KIND.get(ext);
  if (byExt) return make(byExt);
  const cat = node.category as FileKindName | undefined;
  if (cat && CATEGORY_KINDS.has(cat)) return make(cat);
  if (/^[a-z0-9]{1,4}$/.test(ext)) return make('badge', ext.toUpperCase());
  return make('file');
}
