// The one client-side registry of the service's result codes. Codes travel as plain integers;
// the keys exist for logs and code, never for the wire.

/** Module segments: the first three digits of a code. */
export const ERROR_MODULE = {
  AUTH: 100,
  TENANT: 101,
  SPACE: 102,
  COMMON: 104,
  FILE: 105,
  SHARE: 106,
  TRANSFER: 107,
  TASK: 108,
  INTERNAL: 109,
  DEVICE: 110,
  CAPABILITY: 111,
  SYNC: 112,
  BACKEND_ACCOUNT: 113,
  AI: 114,
  IDENTITY: 115,
} as const;

export interface ErrorMeta {
  code: number;
  /** The segment (code / 100, rounded down); 0 only for success. */
  module: number;
  http: number;
  key: string;
  message: string;
  /** A capability that is not switched on: shown as a missing feature, never as a failure. */
  capability: boolean;
}

const TABLE = [
  ['OK', 0, 200, '成功'],
  ['UNAUTHORIZED', 10001, 401, '未认证或令牌已过期'],
  ['FORBIDDEN', 10002, 403, '无权限'],
  ['TENANT_DISABLED', 10003, 403, '租户已停用或用户已禁用'],
  ['OUT_OF_SCOPE', 10004, 403, '用户不在 IM 发布范围，会话须清理'],
  ['IP_DENIED', 10005, 403, 'IP 被租户策略拒绝'],
  ['QUOTA_EXCEEDED', 10101, 507, '配额不足'],
  ['TENANT_MISMATCH', 10102, 400, '租户不存在或服务码不匹配'],
  ['QUOTA_UNASSIGNED', 10103, 403, '未分配存储空间，请联系管理员'],
  ['SPACE_FORBIDDEN', 10201, 403, '空间不存在或无权访问'],
  ['SPACE_MEMBER_DUP', 10202, 409, '空间成员已存在'],
  ['SPACE_QUOTA_FULL', 10203, 507, '空间配额不足'],
  ['BAD_PARAM', 10401, 400, '参数错误'],
  ['NOT_FOUND', 10404, 404, '资源不存在（含已删除/已撤销分享）'],
  ['FILE_QUOTA', 10507, 507, '配额不足（文件级）'],
  ['NAME_CONFLICT', 10510, 409, '名称冲突'],
  ['INVALID_TARGET', 10511, 400, '非法目标目录（移动到自身或子目录）'],
  ['NODE_BUSY', 10512, 409, '文件占用中或正在同步'],
  ['FILE_LOCKED', 10513, 409, '文件正在被独占编辑'],
  ['CONTENT_HELD', 10514, 403, '文件因内容策略暂不可访问'],
  ['SHARE_INVALID', 10600, 403, '分享链接已失效/已过期/密码错误'],
  ['SHARE_NO_RESTORE', 10601, 400, '分享不可恢复（已过期撤销或超出恢复期）'],
  ['CHUNK_CHECKSUM', 10700, 400, '上传分片校验失败（MD5 不符）'],
  ['UPLOAD_SESSION', 10701, 404, '上传会话不存在或已过期'],
  ['PACK_TOO_LARGE', 10801, 400, '打包任务超限（>200 项 或 >20GB）'],
  ['TASK_RUNNING', 10802, 409, '任务仍在进行中，不能删除'],
  ['INTERNAL', 10900, 500, '内部错误'],
  ['DEVICE_GONE', 11001, 404, '设备不存在或已注销'],
  ['DEVICE_PENDING', 11002, 403, '这台电脑正在等待管理员批准'],
  ['DEVICE_REJECTED', 11003, 403, '这台电脑已被拒绝'],
  ['NO_TRANSCODER', 11101, 501, '当前环境未开启预览转码'],
  ['NO_REALTIME', 11103, 501, '实时通道未启用，请改用轮询'],
  ['AI_QA_UNAVAILABLE', 11104, 501, '当前环境未开启知识库问答'],
  ['WATERMARK_UNAVAILABLE', 11105, 501, '当前文件不能生成带水印副本'],
  ['SYNC_CURSOR_GONE', 11201, 409, '同步游标已过期（须回退全量枚举）'],
  ['BACKEND_BAD_CRED', 11301, 401, '后台账号或密码错误'],
  ['BACKEND_LOCKED', 11302, 423, '后台账号被锁定（连续失败 5 次，15 分钟）'],
  ['BACKEND_DISABLED', 11303, 403, '后台账号已停用'],
  ['BACKEND_MUST_CHANGE_PWD', 11304, 403, '必须修改初始密码'],
  ['BACKEND_WEAK_PWD', 11305, 400, '密码不符合策略'],
  ['BACKEND_ACCT_DUP', 11306, 409, '租户管理员账号已存在（每租户限 1 个）'],
  ['BACKEND_NO_CLIENT', 11307, 403, '后台会话禁止访问客户端接口'],
  ['BACKEND_CROSS_TENANT', 11308, 403, '越权访问其他租户数据'],
  ['BACKEND_FORBIDDEN', 11309, 403, '后台权限不足（仅平台运营可操作）'],
  ['AI_BAD_QUESTION', 11401, 400, '问题为空或过长'],
  ['AI_RATE_LIMIT', 11402, 429, '提问过于频繁'],
  ['EMAIL_CODE_INVALID', 11501, 400, '验证码错误或已过期'],
  ['EMAIL_RATE_LIMIT', 11502, 429, '发送过于频繁'],
  ['MAIL_UNCONFIGURED', 11503, 400, '邮件服务未配置'],
  ['REGISTRATION_CLOSED', 11504, 403, '未开放注册'],
  ['EMAIL_TAKEN', 11505, 409, '该邮箱不可用'],
  ['ACCOUNT_LOCKED', 11506, 423, '账号被锁定'],
  ['ACCOUNT_DISABLED', 11507, 403, '账号已停用'],
  ['ACCOUNT_MUST_CHANGE_PWD', 11508, 403, '必须修改初始密码'],
  ['ACCOUNT_BAD_CRED', 11509, 401, '邮箱或密码错误'],
  ['INVITE_DENIED', 11510, 403, '找不到可邀请的用户'],
  ['ALREADY_IN_ORG', 11511, 409, '已加入组织'],
  ['MAIL_INTERNAL', 11512, 400, '内网发信未开放'],
  ['CAPTCHA_REQUIRED', 11513, 400, '需要图形验证码'],
  ['CAPTCHA_INVALID', 11514, 400, '图形验证码错误'],
  ['NO_TEAM_SPACE', 11515, 403, '普通用户不能使用团队空间'],
  ['ORG_READONLY', 11516, 403, '已绑定 IM 的组织不能在后台改部门'],
  ['DEPT_NOT_EMPTY', 11517, 409, '部门下仍有成员'],
  ['MUST_VERIFY_EMAIL', 11518, 403, '请先验证邮箱'],
  ['ACCOUNT_WEAK_PWD', 11519, 400, '密码不符合策略'],
  ['INVITE_EXPIRED', 11520, 400, '邀请已失效'],
  ['PERSONAL_CAP', 11521, 403, '个人用户数量已达上限'],
  ['MERGE_CONFIRM', 11522, 409, '个人盘有文件，确认后才会并入当前组织'],
] as const;

export type ErrorKey = (typeof TABLE)[number][0];

export const DEFAULT_ERROR_MESSAGE = '请求失败，请稍后重试';

/** Any code of the capability segment, listed or not. */
export function isCapabilityError(code: number): boolean {
  return code >= 11100 && code <= 11199;
}

/** Worth sending again: an internal error, or a part whose checksum did not match. */
export function isRetryable(code: number): boolean {
  return code === 10900 || code === 10700;
}

const SESSION_CLEAR_CODES: ReadonlySet<number> = new Set([10001, 10003, 10004, 11302, 11303, 11506, 11507]);

/** The session must end at once: token and local caches cleared. */
export function requiresSessionClear(code: number): boolean {
  return SESSION_CLEAR_CODES.has(code);
}

export const ERRORS: Readonly<Record<ErrorKey, ErrorMeta>> = Object.freeze(
  Object.fromEntries(
    TABLE.map(([key, code, http, message]) => [
      key,
      Object.freeze({
        code,
        module: code === 0 ? 0 : Math.floor(code / 100),
        http,
        key,
        message,
        capability: isCapabilityError(code),
      }),
    ]),
  ) as Record<ErrorKey, ErrorMeta>,
);

export const ERROR_BY_CODE: ReadonlyMap<number, ErrorMeta> = new Map(
  Object.values(ERRORS).map((meta) => [meta.code, meta]),
);

/** The registry's text for a code, for when only the code is known. */
export function errorMessage(code: number, fallback: string = DEFAULT_ERROR_MESSAGE): string {
  return ERROR_BY_CODE.get(code)?.message ?? fallback;
}
