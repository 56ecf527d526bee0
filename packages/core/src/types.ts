// The service's records as the web client reads them. Every key is optional to the reader unless
// the service always sends it; ids are decimal texts and times ISO 8601 texts.

import type {
  ConflictStrategy,
  FileCategory,
  MemberSource,
  NodeType,
  NotificationType,
  OfficeFeatureState,
  QuotaStatus,
  ShareAudience,
  ShareStatus,
  SpaceRole,
  StorageTier,
  TaskStatus,
  TaskType,
} from '@harbex/shared';

/** A 64-bit id of the service as decimal text; never converted to a number. */
export type EntityId = string;
export type IsoTime = string;

export interface ListData<T> {
  list: T[];
  total: number;
  has_more: boolean;
}

export interface Quota {
  used: number;
  /** 0 = not assigned: uploads refused, never unlimited. */
  limit: number;
  status: QuotaStatus;
}

export interface ClassificationLevel {
  level: number;
  name: string;
  color: string;
}

export interface ScreenWatermarkPart {
  key: string;
  /** Absent for the time part, which the page fills with the local time. */
  text?: string;
}

export interface ScreenWatermark {
  enabled: boolean;
  parts?: ScreenWatermarkPart[];
}

export interface AuthMe {
  id: EntityId;
  name: string;
  avatar_url?: string;
  tenant_id: EntityId;
  external_user_id?: string;
  department?: string | null;
  role: number;
  features: Record<string, boolean>;
  office_preview?: OfficeFeatureState;
  office_edit?: OfficeFeatureState;
  ai_qa?: OfficeFeatureState;
  quota: Quota;
  clearance?: number;
  classification_levels?: ClassificationLevel[];
  file_watermark?: boolean;
  screen_watermark?: ScreenWatermark;
  /** Absent counts as true. */
  has_org?: boolean;
  /** Absent counts as true. */
  allow_pull?: boolean;
  email?: string;
  email_verified?: boolean;
  must_change_pwd?: boolean;
  must_verify_email?: boolean;
  product_name?: string;
  custom_name?: string;
  custom_avatar_url?: string;
}

export interface AuthLoginStart {
  authorize_url: string;
}

export interface NodeEditing {
  names: string[];
  extra: number;
}

export interface NodeLock {
  holder_name: string;
  expires_at: IsoTime;
}

export interface Node {
  id: EntityId;
  parent_id?: EntityId;
  name: string;
  node_type: NodeType;
  category?: FileCategory;
  ext?: string;
  size: number;
  md5?: string;
  perm: number;
  starred?: boolean;
  followed?: boolean;
  shared?: boolean;
  tags?: string[];
  comment_count?: number;
  collaborators?: string[];
  collab_by?: string;
  collab_inherited?: boolean;
  editing?: NodeEditing;
  creator_name?: string;
  creator_id?: EntityId;
  owner_id?: EntityId;
  ctime?: IsoTime;
  mtime: IsoTime;
  space_id?: EntityId | null;
  storage_tier?: StorageTier;
  version_count?: number;
  current_ver?: number;
  classification?: number;
  classification_name?: string;
  classification_color?: string;
  edit_mode?: 'collab' | 'exclusive';
  content_status?: 'pending' | 'clean' | 'hit' | 'skipped';
  lock?: NodeLock | null;
}

export interface FolderListing {
  perm: number;
  collaborators?: string[];
  collab_by?: string;
  collab_inherited?: boolean;
}

export interface ChildrenData extends ListData<Node> {
  folder?: FolderListing;
}

export interface Ancestor {
  id: EntityId;
  name: string;
}

export interface Version {
  no: number;
  size: number;
  mtime: IsoTime;
  creator_id?: EntityId;
  creator_name?: string;
}

export interface UserTag {
  name: string;
  color: string;
}

export interface NameConflictHit {
  id: EntityId;
  name: string;
  node_type: NodeType;
  size: number;
  mtime: IsoTime;
}

export interface SignedUrl {
  url: string;
  expires_in?: number;
  watermark?: boolean;
}

export interface Task {
  task_id: EntityId;
  type: TaskType | string;
  status: TaskStatus;
  progress?: number;
  total?: number;
  processed?: number;
  error_code?: number;
  error_message?: string;
  created_at?: IsoTime;
  finished_at?: IsoTime;
}

export interface PackTaskResult extends Task {
  url?: string;
  expires_in?: number;
  name?: string;
}

export interface Notification {
  id: EntityId;
  type: NotificationType | string;
  title?: string;
  content?: string;
  node_id?: EntityId | null;
  share_id?: EntityId | null;
  comment_id?: EntityId | null;
  invite_id?: EntityId | null;
  read: boolean;
  created_at: IsoTime;
}

export interface NotificationListData extends ListData<Notification> {
  unread_count: number;
}

export interface ShareTarget {
  kind: 'user' | 'dept' | 'tenant';
  user_id?: EntityId;
  dept_ext_id?: string;
  name?: string;
}

export interface Share {
  id: EntityId;
  node_id: EntityId;
  node_name?: string;
  node_type: NodeType;
  token: string;
  url?: string;
  perm: number;
  status: ShareStatus;
  expire_at?: IsoTime | null;
  password_set: boolean;
  max_access?: number | null;
  access_count: number;
  allow_download: boolean;
  internal_only: boolean;
  watermark: boolean;
  remark?: string;
  creator_id?: EntityId;
  created_at: IsoTime;
  revoked_at?: IsoTime | null;
  targets?: ShareTarget[];
}

export interface ShareInboxItem {
  share_id: EntityId;
  node_id: EntityId;
  node_name?: string;
  sender_id?: EntityId;
  sender_name?: string;
  perm: number;
  read: boolean;
  created_at: IsoTime;
  status: ShareStatus;
  expire_at?: IsoTime | null;
}

export interface ShareInboxListData extends ListData<ShareInboxItem> {
  unread_count: number;
}

export interface TrendPoint {
  date: string;
  value: number;
}

export interface ShareStats {
  views: number;
  downloads: number;
  saves: number;
  trend_7d?: TrendPoint[];
  trend_30d?: TrendPoint[];
}

export interface ShareAccessLogItem {
  action: 'view' | 'download' | 'save';
  at: IsoTime;
  visitor_name?: string;
  visitor_ip?: string;
}

export interface ShareAccessMeta {
  token: string;
  perm: number;
  status: ShareStatus;
  expire_at?: IsoTime | null;
  need_password: boolean;
  watermark?: boolean;
  creator_name?: string;
  creator_dept?: string;
  created_at?: IsoTime;
}

export interface ShareAccess {
  share: ShareAccessMeta;
  node: Node;
  preview_url?: string | null;
  children?: Node[];
}

export interface ShareTokenResult {
  share_token: string;
  expires_in: number;
}

export interface ShareDownloadResult {
  download_url: string;
}

export interface SearchResultItem extends Node {
  /** Escaped HTML with matches in `em`; parsed, never inserted as markup. */
  highlight?: string;
  score?: number | null;
}

export interface ContentLocator {
  kind: 'page' | 'slide' | 'sheet' | 'line' | string;
  page_start?: number;
  page_end?: number;
  slide?: number;
  sheet?: string;
  cell?: string;
  row?: number;
  line_start?: number;
  line_end?: number;
}

export interface ContentSearchItem {
  node: Node;
  snippet?: string;
  location?: ContentLocator;
}

export interface SpaceQuota {
  used: number;
  limit: number;
}

export interface Space {
  id: EntityId;
  name: string;
  root_node_id: EntityId;
  member_count?: number;
  my_role?: SpaceRole;
  visibility?: 0 | 1;
  quota?: SpaceQuota;
  created_at?: IsoTime;
}

export interface SpaceMember {
  user_id: EntityId;
  name: string;
  role: SpaceRole;
  source: MemberSource;
  dept_ext_id?: string;
  dept_name?: string;
  joined_at?: IsoTime;
}

export interface DeptGrant {
  dept_ext_id: string;
  dept_name?: string;
  role: SpaceRole;
  created_at?: IsoTime;
}

export interface Collaborator {
  user_id: EntityId;
  name: string;
  perm: number;
  created_at?: IsoTime;
}

export interface CollaboratorListData {
  list: Collaborator[];
  inherited: Collaborator[];
  inherited_from: Ancestor | null;
}

export interface IMCardResult {
  sent: number;
  failed: string[];
}

export interface UserBrief {
  id: EntityId;
  name: string;
  department?: string | null;
  external_user_id?: string;
  email?: string;
}

export interface OrgDepartment {
  ext_id: string;
  name: string;
  parent_ext_id: string | null;
}

export interface OrgMember {
  id: EntityId;
  name: string;
  dept_ext_id?: string;
}

export interface OrgTreeData {
  departments: OrgDepartment[];
  members: OrgMember[];
}

export interface UrgeCandidate {
  user_id: EntityId;
  name: string;
}

export interface UrgeRecipient {
  user_id: EntityId;
  name: string;
  done: boolean;
  done_at?: IsoTime | null;
}

export interface UrgeItem {
  id: EntityId;
  node_id: EntityId;
  node_name?: string;
  note?: string;
  deadline?: IsoTime | null;
  status: string;
  creator_id?: EntityId;
  mine_done?: boolean;
  recipients: UrgeRecipient[];
  created_at?: IsoTime;
  role?: string;
}

export interface MentionBrief {
  id: EntityId;
  name: string;
}

export interface CommentReply {
  id: EntityId;
  parent_id: EntityId;
  content: string;
  author_id: EntityId;
  author_name?: string;
  reply_to_name?: string;
  mentions?: EntityId[];
  mentioned?: MentionBrief[];
  created_at: IsoTime;
}

export interface Comment {
  id: EntityId;
  node_id: EntityId;
  parent_id?: EntityId | null;
  content: string;
  author_id: EntityId;
  author_name?: string;
  mentions: EntityId[];
  mentioned?: MentionBrief[];
  replies: CommentReply[];
  created_at: IsoTime;
}

export type CommentListData = ListData<Comment>;

/** Every key may be absent, which means the default; an empty object is valid. */
export interface Preferences {
  density?: 'compact' | 'comfortable';
  default_sort?: 'name' | 'size' | 'mtime';
  double_click?: 'preview' | 'download';
  upload_concurrency?: number;
  home_preview?: number;
  notify_share?: boolean;
  notify_comment?: boolean;
}

export interface UploadPartPlan {
  index: number;
  md5: string;
  size: number;
}

export interface UploadInitResult {
  instant: boolean;
  node_id?: EntityId;
  upload_id?: string;
  parts?: number[];
}

export interface PartUrl {
  index: number;
  url: string;
  /** PUT when empty. */
  method?: string;
  expires_in?: number;
  headers?: Record<string, string>;
}

export interface PartUrlsData {
  parts: PartUrl[];
  expires_in?: number;
}

export interface UploadedPartsData {
  indexes: number[];
  size?: number;
}

export interface UploadCompleteResult {
  id: EntityId;
  name: string;
  size: number;
  md5: string;
}

export interface OfficePreviewSession {
  document_server: string;
  config: Record<string, unknown>;
  token: string;
}

export interface JssdkConfig {
  appKey: string;
  timestamp: number;
  nonceStr: string;
  signature: string;
  url: string;
  jsApiList: string[];
}

export interface AiModel {
  id: string;
  name: string;
  model?: string;
}

export interface AiConversation {
  id: EntityId;
  title: string;
  updated_at?: IsoTime;
}

export interface AiCitation {
  node_id: EntityId;
  name: string;
  path?: string;
  source?: string;
  space_name?: string;
  version_no?: number;
  locator_text?: string;
  quote?: string;
}

export interface AiMessage {
  id: EntityId;
  role: 'user' | 'assistant';
  content: string;
  grounded?: boolean;
  citations?: AiCitation[];
  failed?: boolean;
}

export interface AiTurn {
  conversation: AiConversation;
  messages: AiMessage[];
}

/** "all", or a comma-joined list of the others. */
export type AiScope = 'all' | 'public' | 'personal' | 'collab' | string;

export type { ConflictStrategy, ShareAudience };
