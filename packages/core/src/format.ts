// One set of rules for both interfaces: sizes and times for people, reading file names, and how
// a file may be previewed or edited. Pure functions over plain values.

import { hasPerm, isPersonalSpaceId, PERM, type FileCategory } from '@harbex/shared';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];

/** Powers of 1024: drive capacities are always counted in powers of two. */
export function formatBytes(bytes: number, digits: number = 1): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '-';
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 1;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  let text = value.toFixed(digits);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return `${text} ${UNITS[unit]}`;
}

function parseTime(iso: string | null | undefined): Date | null {
  if (!iso) return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** 2024-03-05 09:07 in the device's local time, or "-". */
export function formatDateTime(iso: string | null | undefined): string {
  const d = parseTime(iso);
  if (!d) return '-';
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export function formatRelative(iso: string | null | undefined, now: Date | number = Date.now()): string {
  const d = parseTime(iso);
  if (!d) return '-';
  const at = typeof now === 'number' ? new Date(now) : now;
  const diff = at.getTime() - d.getTime();
  if (diff < 60_000) return '刚刚';
  if (diff < 3_600_000) return `${Math.floor(diff / 60_000)} 分钟前`;
  if (d.getFullYear() === at.getFullYear() && d.getMonth() === at.getMonth() && d.getDate() === at.getDate()) {
    return `今天 ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
  }
  if (diff < 48 * 3_600_000) return '昨天';
  if (d.getFullYear() === at.getFullYear()) return `${d.getMonth() + 1}月${d.getDate()}日`;
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

/** A dot file (.env), a trailing dot or no dot at all give no extension. */
export function splitExt(name: string): { base: string; ext: string } {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return { base: name, ext: '' };
  return { base: name.slice(0, dot), ext: name.slice(dot + 1).toLowerCase() };
}

export interface NodeLike {
  name?: string;
  ext?: string;
  category?: string;
  size?: number;
  mime?: string;
  node_type?: number;
  perm?: number;
  space_id?: string | null;
  collaborators?: readonly unknown[];
  collab_by?: string;
}

/**
 * List replies often carry only the category, so the name is consulted too: otherwise a .txt
 * file would count as not previewable and a download would replace the application with its text.
 */
export function extOfNode(node: NodeLike): string {
  const own = (node.ext ?? '').replace(/^\./, '').toLowerCase();
  return own || splitExt(node.name ?? '').ext;
}

/** The first free "base(n).ext", as the service's rename strategy makes them: its extension in lower case. */
export function nextDuplicateName(name: string, existing: Iterable<string>): string {
  const taken = new Set(existing);
  if (!taken.has(name)) return name;
  const { base, ext } = splitExt(name);
  const make = (n: number) => (ext ? `${base}(${n}).${ext}` : `${base}(${n})`);
  for (let n = 1; n <= 9999; n++) {
    const candidate = make(n);
    if (!taken.has(candidate)) return candidate;
  }
  return make(Date.now());
}

const CATEGORY_EXTS: Record<Exclude<FileCategory, 'other'>, string> = {
  doc: 'doc docx txt rtf md markdown odt wps',
  xls: 'xls xlsx csv tsv ods et',
  ppt: 'ppt pptx odp dps key',
  pdf: 'pdf',
  img: 'png jpg jpeg gif bmp webp svg ico avif apng jfif heic heif tif tiff',
  video: 'mp4 m4v webm ogv avi mov mkv flv wmv mpeg mpg 3gp ts',
  audio: 'mp3 wav flac aac ogg oga m4a opus weba wma aiff amr',
  zip: 'zip rar 7z tar gz tgz bz2 tbz xz zipx',
};

const CATEGORY_BY_EXT: ReadonlyMap<string, FileCategory> = new Map(
  (Object.entries(CATEGORY_EXTS) as [FileCategory, string][]).flatMap(([category, exts]) =>
    exts.split(' ').map((ext) => [ext, category] as const),
  ),
);

export function categoryOfExt(ext: string | null | undefined): FileCategory {
  return CATEGORY_BY_EXT.get((ext ?? '').replace(/^\./, '').toLowerCase()) ?? 'other';
}

const set = (words: string) => new Set(words.split(/\s+/).filter(Boolean)) as ReadonlySet<string>;

export const TEXT_EXT = set(`
  txt md markdown mdown rst adoc asciidoc org tex bib nfo
  html htm xhtml shtml shtm
  json jsonl jsonc ndjson geojson csv tsv
  xml xsd xsl xslt dtd plist kml gpx rss atom
  yml yaml toml ini conf cfg cnf env properties prop log out
  css scss sass less styl
  js mjs cjs ts tsx jsx vue svelte
  go py pyi java kt kts rs rb php cs fs fsx swift m mm scala groovy gradle dart lua r pl pm ex exs
  erl hs clj lisp elm zig nim c h cpp cxx cc hpp hxx hh
  sql prisma graphql gql proto
  sh bash zsh fish ps1 bat cmd awk
  diff patch
  srt vtt ass ssa
  pem crt cer key pub csr
  eml ics vcf url
  ipynb`);

/** Opened in the page these turn into binary garbage, or get sniffed as pages and replace the app. */
export const BINARY_EXT = set(`
  apk apks xapk aab ipa
  exe msi msp msu com scr pif hta
  dmg pkg mpkg deb rpm
  bin dll so dylib sys drv efi
  class jar war ear aar pyc pyo pyd
  wasm iso img vhd vhdx vmdk
  cab appx msix crx nupkg phar
  swf
  psd ai eps indd sketch
  dwg dxf
  mdb accdb sqlite db
  pst ost msg
  epub mobi azw azw3
  mhtml mht
  dat dump parquet avro pkl npy`);

export const DISPLAYABLE_IMAGE_EXT = set('png jpg jpeg gif webp bmp avif svg ico jfif pjp pjpeg apng');
export const PLAYABLE_VIDEO_EXT = set('mp4 m4v webm ogv ogg');
export const PLAYABLE_AUDIO_EXT = set('mp3 m4a aac wav oga opus flac ogg weba');
export const OFFICE_EXT = set(`
  doc docx docm dot dotx dotm odt ott fodt rtf wps wpt
  xls xlsx xlsm xlsb xlt xltx xltm ods ots fods et ett
  ppt pptx pptm pps ppsx ppsm pot potx potm odp otp fodp dps dpt`);
export const MARKDOWN_EXT = set('md markdown mdown');
export const HTML_EXT = set('html htm xhtml shtml shtm');

export function percent(done: number, total: number): number {
  if (!(total > 0)) return done > 0 ? 100 : 0;
  return Math.min(100, Math.max(0, Math.round((done / total) * 100)));
}

export type PreviewKind = 'image' | 'video' | 'audio' | 'text' | 'pdf' | 'none';
export type OfficeEditKind = 'solo' | 'collab';

/** Pasting more text than this into the page would freeze the tab. */
const TEXT_PREVIEW_LIMIT = 2097152;

const TEXT_MIME = new Set([
  'text/html',
  'application/xhtml+xml',
  'application/json',
  'application/xml',
  'application/javascript',
  'text/javascript',
  'application/typescript',
]);

function readMime(mime: string): PreviewKind | null {
  const type = mime.split(';')[0].trim().toLowerCase();
  if (type === 'application/pdf') return 'pdf';
  if (TEXT_MIME.has(type) || type.endsWith('+json') || type.endsWith('+xml')) return 'text';
  const main = type.split('/')[0];
  if (main === 'image' || main === 'video' || main === 'audio' || main === 'text') return main;
  return null;
}

export function previewKindOf(node: NodeLike): PreviewKind {
  const ext = extOfNode(node);
  const category = node.category || (ext ? categoryOfExt(ext) : '');
  if (BINARY_EXT.has(ext)) return 'none';
  const guard = (kind: PreviewKind): PreviewKind => (kind === 'text' && (node.size ?? 0) > TEXT_PREVIEW_LIMIT ? 'none' : kind);
  const unplayable = (known: ReadonlySet<string>) => ext !== '' && !known.has(ext);

  const reading = typeof node.mime === 'string' ? readMime(node.mime) : null;
  if (reading) {
    if (reading === 'image' && unplayable(DISPLAYABLE_IMAGE_EXT)) return 'none';
    if (reading === 'video' && unplayable(PLAYABLE_VIDEO_EXT)) return 'none';
    if (reading === 'audio' && unplayable(PLAYABLE_AUDIO_EXT)) return 'none';
    return guard(reading);
  }
  if (category === 'pdf') return 'pdf';
  if (category === 'img') return unplayable(DISPLAYABLE_IMAGE_EXT) ? 'none' : 'image';
  if (category === 'video') return unplayable(PLAYABLE_VIDEO_EXT) ? 'none' : 'video';
  if (category === 'audio') return unplayable(PLAYABLE_AUDIO_EXT) ? 'none' : 'audio';
  return TEXT_EXT.has(ext) ? guard('text') : 'none';
}

export function isOfficeDocument(node: NodeLike): boolean {
  return OFFICE_EXT.has(extOfNode(node));
}

export function isMarkdownNode(node: NodeLike): boolean {
  return MARKDOWN_EXT.has(extOfNode(node));
}

export function isHtmlNode(node: NodeLike): boolean {
  return HTML_EXT.has(extOfNode(node));
}

export function officeEditKind(node: NodeLike): OfficeEditKind | null {
  if (node.node_type !== 2 || !hasPerm(node.perm, PERM.EDIT) || !isOfficeDocument(node)) return null;
  const shared = !isPersonalSpaceId(node.space_id) || (node.collaborators?.length ?? 0) > 0 || !!node.collab_by;
  return shared ? 'collab' : 'solo';
}

export function canOfficeEdit(node: NodeLike): boolean {
  return officeEditKind(node) !== null;
}

export function canOfficeCollaborate(node: NodeLike): boolean {
  return officeEditKind(node) === 'collab';
}

export function officeEditLabel(kind: OfficeEditKind): string {
  return kind === 'collab' ? '协同编辑' : '在线编辑';
}

export function officeEditNote(kind: OfficeEditKind): string {
  return kind === 'collab' ? '其他人会实时看到修改，关闭时保存，预览随后更新' : '只有你在编辑，关闭时保存';
}
