// The service's error codes with the HTTP status and default message each one is answered with.
// A route throws `fault(code)` (optionally with its own message or detail data) and the router
// turns it into the envelope; nothing else in the fake picks HTTP statuses for failures.

const TABLE = {
  10001: [401, '未认证或令牌已过期'],
  10002: [403, '无权限'],
  10101: [507, '配额不足'],
  10201: [403, '空间不存在或无权访问'],
  10202: [409, '空间成员已存在'],
  10401: [400, '参数错误'],
  10404: [404, '资源不存在'],
  10510: [409, '名称冲突'],
  10511: [400, '非法目标目录（移动到自身或子目录）'],
  10600: [403, '分享链接已失效/已过期/密码错误'],
  10601: [400, '分享不可恢复（已过期撤销或超出恢复期）'],
  10700: [400, '上传分片校验失败（MD5 不符）'],
  10701: [404, '上传会话不存在或已过期'],
  10801: [400, '打包任务超限（>200 项 或 >20GB）'],
  10802: [409, '任务仍在进行中，不能删除'],
  10900: [500, '内部错误'],
  11101: [501, '当前环境未开启预览转码'],
  11103: [501, '实时通道未启用，请改用轮询'],
  11104: [501, '当前环境未开启知识库问答'],
  11105: [501, '当前文件不能生成带水印副本'],
  11501: [400, '验证码错误或已过期'],
  11502: [429, '发送过于频繁'],
  11503: [400, '邮件服务未配置'],
  11504: [403, '未开放注册'],
  11505: [409, '该邮箱不可用'],
  11506: [423, '账号被锁定'],
  11507: [403, '账号已停用'],
  11508: [403, '必须修改初始密码'],
  11509: [401, '邮箱或密码错误'],
  11513: [400, '需要图形验证码'],
  11514: [400, '图形验证码错误'],
  11515: [403, '普通用户不能使用团队空间'],
  11519: [400, '密码不符合策略'],
  11522: [409, '绑定前需要确认合并个人盘'],
};

export class ServiceFault extends Error {
  constructor(code, message, data) {
    const [http, fallback] = TABLE[code] ?? [400, '请求失败'];
    super(message ?? fallback);
    this.code = code;
    this.http = http;
    this.data = data;
  }
}

export function fault(code, message, data) {
  return new ServiceFault(code, message, data);
}

export function httpStatusOf(code) {
  return (TABLE[code] ?? [400])[0];
}
