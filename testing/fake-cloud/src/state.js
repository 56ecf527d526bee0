// The whole service state, in memory: accounts and sessions, the node tree and its contents,
// uploads, shares, notifications and the rest. `reset()` goes back to the seeded demo state;
// the clock can be moved forward so that expiry is tested without waiting.

import { randomBytes, scryptSync, timingSafeEqual, createHmac } from 'node:crypto';
import { fault } from './errors.js';
import { PartFiles } from './parts.js';
import { seed } from './seed.js';

const MINUTE = 60 * 1000;

export const DEFAULT_CONFIG = {
  accessTtlMs: 15 * MINUTE,
  refreshTtlMs: 30 * 24 * 60 * MINUTE,
  uploadSessionTtlMs: 24 * 60 * MINUTE,
  signedUrlTtlMs: 60 * MINUTE,
  longPollMs: 20000,
  realtime: true,
  registrationEnabled: true,
  mailReady: true,
  lockAfterFailures: 5,
  trashEmptyMs: 0,
  trashEmptyFails: false,
};

export class FakeState {
  constructor({ publicOrigin = 'http://127.0.0.1' } = {}) {
    this.publicOrigin = publicOrigin;
    this.signingKey = randomBytes(32);
    this.listeners = new Set();
    this.partFiles = new PartFiles();
    this.reset();
  }

  reset() {
    this.partFiles.clear();
    this.config = { ...DEFAULT_CONFIG };
    this.clockOffsetMs = 0;
    this.lastId = 1700000000000000;
    this.users = new Map();
    this.accessTokens = new Map();
    this.refreshTokens = new Map();
    this.nodes = new Map();
    this.children = new Map();
    this.blobs = new Map();
    this.uploads = new Map();
    this.shares = new Map();
    this.shareTickets = new Map();
    this.notifications = new Map();
    this.comments = new Map();
    this.departments = [];
    this.spaces = new Map();
    this.tasks = new Map();
    this.devices = new Map();
    this.syncDevices = new Map();
    this.syncConflicts = new Map();
    this.mail = [];
    this.emailCodes = [];
    this.captchas = new Map();
    this.avatars = new Map();
    this.releases = [];
    this.installers = new Map();
    this.installerThrottles = new Map();
    this.imCards = [];
    this.imConfigs = [];
    this.imCodes = new Map();
    this.imLogins = [];
    this.imFailIds = new Set();
    this.recent = new Map();
    this.userTags = new Map();
    this.urges = new Map();
    this.invites = new Map();
    this.events = new Map();
    this.failRules = [];
    this.log = [];
    this.logSeq = 0;
    // The office sessions and the document server's open documents, made on first use.
    this.office = null;
    seed(this);
  }

  now() {
    return Date.now() + this.clockOffsetMs;
  }

  iso(ms = this.now()) {
    return new Date(ms).toISOString();
  }

  nextId() {
    this.lastId += 1;
    return String(this.lastId);
  }

  // ---- accounts ----

  createUser({ email, password, name, ...rest }) {
    const key = email.trim().toLowerCase();
    if (this.userByEmail(key)) throw fault(11505);
    const id = this.nextId();
    const user = {
      id,
      email: key,
      name: name || key.split('@')[0],
      // An account made only to fill an organisation has no password and cannot sign in.
      password: password === undefined || password === null ? null : hashPassword(password),
      tenant_id: rest.tenant_id ?? '1001',
      role: rest.role ?? 4,
      has_org: rest.has_org ?? true,
      allow_pull: rest.allow_pull ?? true,
      must_change_pwd: rest.must_change_pwd ?? false,
      email_verified: rest.email_verified ?? true,
      department: rest.department ?? null,
      dept_ext_id: rest.dept_ext_id ?? '',
      external_user_id: `local:${id}`,
      avatar_url: '',
      custom_name: '',
      custom_avatar_url: '',
      quota_limit: rest.quota_limit ?? 10 * 1024 ** 3,
      quota_status: 0,
      disabled: false,
      failedLogins: 0,
      preferences: {},
      created_at: this.iso(),
    };
    this.users.set(id, user);
    return user;
  }

  userByEmail(email) {
    const key = String(email ?? '').trim().toLowerCase();
    for (const user of this.users.values()) if (user.email === key) return user;
    return null;
  }

  checkPassword(user, password) {
    return user.password !== null && verifyPassword(user.password, String(password ?? ''));
  }

  setPassword(user, password) {
    user.password = hashPassword(password);
  }

  // ---- sessions ----

  issueSession(user, family = randomBytes(8).toString('hex')) {
    const now = this.now();
    const access = `at_${randomBytes(24).toString('base64url')}`;
    const refresh = `rt_${randomBytes(24).toString('base64url')}`;
    this.accessTokens.set(access, { userId: user.id, family, expiresAt: now + this.config.accessTtlMs });
    this.refreshTokens.set(refresh, { userId: user.id, family, expiresAt: now + this.config.refreshTtlMs, used: false });
    return {
      access_token: access,
      refresh_token: refresh,
      token_type: 'Bearer',
      expires_in: Math.floor(this.config.accessTtlMs / 1000),
    };
  }

  // The user and session behind an access token, or null when it is unknown, expired or ended.
  authenticate(token) {
    const access = token ? this.accessTokens.get(token) : null;
    if (!access || access.expiresAt <= this.now()) return null;
    const user = this.users.get(access.userId);
    if (!user || user.disabled) return null;
    return { user, family: access.family, token };
  }

  // Refresh tokens are single use. Presenting one that was already exchanged is taken for a
  // replay: the whole session it belongs to ends.
  rotate(refreshToken) {
    const record = refreshToken ? this.refreshTokens.get(refreshToken) : null;
    if (!record) throw fault(10001, '会话已失效，请重新登录');
    if (record.used) {
      this.endFamily(record.family);
      throw fault(10001, '会话已失效，请重新登录');
    }
    if (record.expiresAt <= this.now()) throw fault(10001, '会话已过期，请重新登录');
    const user = this.users.get(record.userId);
    if (!user || user.disabled) throw fault(10001, '会话已失效，请重新登录');
    record.used = true;
    return { user, tokens: this.issueSession(user, record.family) };
  }

  endFamily(family) {
    for (const [token, record] of this.accessTokens) if (record.family === family) this.accessTokens.delete(token);
    for (const [token, record] of this.refreshTokens) if (record.family === family) this.refreshTokens.delete(token);
  }

  endUserSessions(userId, except) {
    const families = new Set();
    for (const record of this.accessTokens.values()) if (record.userId === userId) families.add(record.family);
    for (const record of this.refreshTokens.values()) if (record.userId === userId) families.add(record.family);
    families.delete(except);
    for (const family of families) this.endFamily(family);
  }

  expireAccessTokens(userId) {
    for (const record of this.accessTokens.values()) {
      if (!userId || record.userId === userId) record.expiresAt = this.now();
    }
  }

  // ---- signed addresses ----

  sign(path, ttlMs = this.config.signedUrlTtlMs) {
    const expires = Math.floor((this.now() + ttlMs) / 1000);
    const sig = createHmac('sha256', this.signingKey).update(`${path}\n${expires}`).digest('base64url');
    return `${this.publicOrigin}${path}${path.includes('?') ? '&' : '?'}expires=${expires}&sig=${sig}`;
  }

  // Checks the `expires` and `sig` parameters of a signed address against its path (and the
  // query parameters that were signed with it).
  verifySigned(signedPath, url) {
    const expires = url.searchParams.get('expires') ?? '';
    const sig = url.searchParams.get('sig') ?? '';
    const want = createHmac('sha256', this.signingKey).update(`${signedPath}\n${expires}`).digest();
    const got = Buffer.from(sig, 'base64url');
    if (got.length !== want.length || !timingSafeEqual(got, want)) return 'sig';
    if (!/^\d+$/.test(expires) || Number(expires) * 1000 <= this.now()) return 'expired';
    return null;
  }

  // ---- realtime ----

  // Each user has one increasing event sequence shared by all of their connections, so a client
  // that reconnects keeps applying numbers in order.
  emit(userIds, event, data) {
    for (const userId of new Set(userIds)) {
      let stream = this.events.get(userId);
      if (!stream) {
        stream = { seq: 0, buffer: [] };
        this.events.set(userId, stream);
      }
      stream.seq += 1;
      const message = { type: 'event', event, data, seq: stream.seq };
      stream.buffer.push(message);
      if (stream.buffer.length > 1000) stream.buffer.shift();
      for (const listener of this.listeners) listener(userId, message);
    }
  }

  // A user who used the service before: their numbering is far along and the events behind it
  // have expired, as a page loaded afresh meets it.
  advanceEvents(userId, seq) {
    const stream = this.events.get(userId) ?? { seq: 0, buffer: [] };
    stream.seq = Math.max(stream.seq, seq);
    stream.buffer = [];
    this.events.set(userId, stream);
  }

  eventStream(userId) {
    return this.events.get(userId) ?? { seq: 0, buffer: [] };
  }
}

function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = scryptSync(String(password), salt, 32, { N: 1024 });
  return `${salt.toString('hex')}:${hash.toString('hex')}`;
}

function verifyPassword(stored, password) {
  const [salt, hash] = stored.split(':');
  const got = scryptSync(password, Buffer.from(salt, 'hex'), 32, { N: 1024 });
  return timingSafeEqual(got, Buffer.from(hash, 'hex'));
}
