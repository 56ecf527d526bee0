// One row per endpoint call: method, path, query, body and the request flags that go with it.

import { describe, expect, it, vi } from 'vitest';
import {
  AuthApi,
  CommentApi,
  createAiApi,
  createIdentityApi,
  DownloadApi,
  EventsApi,
  MeApi,
  NodeApi,
  NotificationApi,
  PreviewApi,
  RecentApi,
  SearchApi,
  ShareApi,
  SpaceApi,
  TaskApi,
  TrashApi,
  UploadApi,
  UserApi,
} from '../src/api';
import { HttpClient, type RequestOptions } from '../src/http';
import type { DesktopShell } from '../src/shell';
import { envelope, fakeFetch } from './fakeFetch';

function apis(data: unknown = null) {
  const fetch = fakeFetch(() => ({ body: envelope(data) }));
  const http = new HttpClient({ baseUrl: '/harbex/api/v1', fetchImpl: fetch.impl, getToken: () => 'tok' });
  const options: RequestOptions[] = [];
  const request = http.request.bind(http);
  http.request = <T>(path: string, opts: RequestOptions = {}) => {
    options.push(opts);
    return request<T>(path, opts);
  };
  return {
    fetch,
    options,
    auth: new AuthApi(http),
    node: new NodeApi(http),
    comment: new CommentApi(http),
    download: new DownloadApi(http),
    upload: new UploadApi(http),
    preview: new PreviewApi(http),
    share: new ShareApi(http),
    space: new SpaceApi(http),
    search: new SearchApi(http),
    recent: new RecentApi(http),
    trash: new TrashApi(http),
    notification: new NotificationApi(http),
    task: new TaskApi(http),
    me: new MeApi(http),
    user: new UserApi(http),
    ai: createAiApi(http),
    identity: createIdentityApi(http),
    events: new EventsApi(http),
  };
}

type Apis = ReturnType<typeof apis>;
interface Row {
  call: (a: Apis) => Promise<unknown>;
  method: string;
  path: string;
  query?: Record<string, string>;
  body?: unknown;
  noAuthRetry?: boolean;
  timeoutMs?: number;
  headers?: Record<string, string>;
  quiet?: boolean;
}

const rows: Record<string, Row> = {
  'auth.me': { call: (a) => a.auth.me({ quietUnauthorized: true }), method: 'GET', path: '/auth/me', quiet: true },
  'auth.logout': { call: (a) => a.auth.logout(), method: 'POST', path: '/auth/logout', body: {} },
  'auth.jssdk': {
    call: (a) => a.auth.jssdk('c1', 'ten'),
    method: 'POST',
    path: '/auth/jssdk',
    body: { auth_code: 'c1', tenant_code: 'ten' },
    noAuthRetry: true,
    headers: { 'x-tenant-code': 'ten' },
  },
  'auth.jssdk without tenant': { call: (a) => a.auth.jssdk('c1'), method: 'POST', path: '/auth/jssdk', body: { auth_code: 'c1' }, noAuthRetry: true },
  'auth.jssdkConfig': {
    call: (a) => a.auth.jssdkConfig('https://p/x', 'chooseChat'),
    method: 'GET',
    path: '/auth/jssdk-config',
    query: { url: 'https://p/x', jsApiList: 'chooseChat' },
  },
  'auth.authorizeStart': {
    call: (a) => a.auth.authorizeStart('https://p/harbex/', 'ten'),
    method: 'GET',
    path: '/auth/login',
    query: { redirect: 'https://p/harbex/', format: 'json', tenant_code: 'ten' },
    noAuthRetry: true,
    headers: { 'x-tenant-code': 'ten' },
  },
  'identity.options': { call: (a) => a.identity.options(), method: 'GET', path: '/auth/options', noAuthRetry: true },
  'identity.captcha': { call: (a) => a.identity.captcha(), method: 'GET', path: '/auth/captcha', noAuthRetry: true },
  'identity.sendCode': {
    call: (a) => a.identity.sendCode({ email: 'e@x', purpose: 'register' }),
    method: 'POST',
    path: '/auth/email/send-code',
    body: { email: 'e@x', purpose: 'register' },
    noAuthRetry: true,
  },
  'identity.register': {
    call: (a) => a.identity.register({ email: 'e@x', code: '1', password: 'p' }),
    method: 'POST',
    path: '/auth/email/register',
    body: { email: 'e@x', code: '1', password: 'p' },
    noAuthRetry: true,
  },
  'identity.login': { call: (a) => a.identity.login('e@x', 'p'), method: 'POST', path: '/auth/email/login', body: { email: 'e@x', password: 'p' }, noAuthRetry: true },
  'identity.resetPassword': {
    call: (a) => a.identity.resetPassword({ email: 'e', code: 'c', password: 'p' }),
    method: 'POST',
    path: '/auth/email/reset-password',
    body: { email: 'e', code: 'c', password: 'p' },
    noAuthRetry: true,
  },
  'identity.bind': { call: (a) => a.identity.bind({ email: 'e', code: 'c', password: 'p', confirm: true }), method: 'POST', path: '/auth/email/bind', body: { email: 'e', code: 'c', password: 'p', confirm: true } },
  'identity.changePassword': { call: (a) => a.identity.changePassword({ code: 'c', password: 'p' }), method: 'POST', path: '/auth/email/change-password', body: { code: 'c', password: 'p' } },
  'identity.verify': { call: (a) => a.identity.verify('123'), method: 'POST', path: '/auth/email/verify', body: { code: '123' } },
  'identity.setAllowPull': { call: (a) => a.identity.setAllowPull(false), method: 'PUT', path: '/auth/me', body: { allow_pull: false } },
  'identity.setName': { call: (a) => a.identity.setName('小林'), method: 'PUT', path: '/auth/me', body: { name: '小林' } },
  'identity.myInvites': { call: (a) => a.identity.myInvites(), method: 'GET', path: '/auth/invites' },
  'identity.acceptInvite': { call: (a) => a.identity.acceptInvite('9'), method: 'POST', path: '/auth/invites/9/accept', body: {} },
  'identity.rejectInvite': { call: (a) => a.identity.rejectInvite('9'), method: 'POST', path: '/auth/invites/9/reject', body: {} },
  'identity.logout': { call: (a) => a.identity.logout(), method: 'POST', path: '/auth/logout', body: {} },

  'node.children': {
    call: (a) => a.node.children('5', { page: 2, page_size: 50, sort: 'name', order: 'asc' }),
    method: 'GET',
    path: '/nodes/5/children',
    query: { page: '2', page_size: '50', sort: 'name', order: 'asc' },
  },
  'node.get': { call: (a) => a.node.get('5'), method: 'GET', path: '/nodes/5' },
  'node.createFolder': { call: (a) => a.node.createFolder('0', '新建'), method: 'POST', path: '/nodes', body: { parent_id: '0', name: '新建' } },
  'node.createOffice': {
    call: (a) => a.node.createOffice('0', '周报', 'word', 'weekly'),
    method: 'POST',
    path: '/nodes/office',
    body: { parent_id: '0', name: '周报', kind: 'word', template: 'weekly' },
  },
  'node.rename': { call: (a) => a.node.rename('5', 'b'), method: 'POST', path: '/nodes/5/rename', body: { name: 'b' } },
  'node.move': { call: (a) => a.node.move('5', '6'), method: 'POST', path: '/nodes/5/move', body: { target_parent_id: '6' } },
  'node.trash': { call: (a) => a.node.trash('5'), method: 'DELETE', path: '/nodes/5' },
  'node.restore': { call: (a) => a.node.restore('5'), method: 'POST', path: '/nodes/5/restore', body: {} },
  'node.star': { call: (a) => a.node.star('5', false), method: 'POST', path: '/nodes/5/star', body: { starred: false } },
  'node.starred': { call: (a) => a.node.starred({ limit: 50 }), method: 'GET', path: '/starred', query: { limit: '50' } },
  'node.versions': { call: (a) => a.node.versions('5', { page: 1, page_size: 20 }), method: 'GET', path: '/nodes/5/versions', query: { page: '1', page_size: '20' } },
  'node.restoreVersion': { call: (a) => a.node.restoreVersion('5', 3), method: 'POST', path: '/nodes/5/versions/3/restore', body: {} },
  'node.ancestors': { call: (a) => a.node.ancestors('5'), method: 'GET', path: '/nodes/5/ancestors' },
  'node.setTags': { call: (a) => a.node.setTags('5', ['a'], { a: '#f00' }), method: 'POST', path: '/nodes/5/tags', body: { tags: ['a'], colors: { a: '#f00' } } },
  'node.setTags without colours': { call: (a) => a.node.setTags('5', []), method: 'POST', path: '/nodes/5/tags', body: { tags: [] } },
  'node.listMyTags': { call: (a) => a.node.listMyTags(), method: 'GET', path: '/me/tags' },
  'node.deleteMyTag': { call: (a) => a.node.deleteMyTag('重要'), method: 'DELETE', path: '/me/tags', query: { name: '重要' } },
  'node.createMyTag': { call: (a) => a.node.createMyTag('重要'), method: 'POST', path: '/me/tags', body: { name: '重要' } },
  'node.nodesByTag': { call: (a) => a.node.nodesByTag('重要'), method: 'GET', path: '/me/tag-nodes', query: { tag: '重要' } },
  'node.collab': { call: (a) => a.node.collab({ limit: 10 }), method: 'GET', path: '/collab', query: { limit: '10' } },
  'node.collaborators': { call: (a) => a.node.collaborators('5'), method: 'GET', path: '/nodes/5/collaborators' },
  'node.addCollaborators': { call: (a) => a.node.addCollaborators('5', { user_ids: ['1'], perm: 5 }), method: 'POST', path: '/nodes/5/collaborators', body: { user_ids: ['1'], perm: 5 } },
  'node.removeCollaborator': { call: (a) => a.node.removeCollaborator('5', '1'), method: 'DELETE', path: '/nodes/5/collaborators/1' },
  'node.sendIMCard': { call: (a) => a.node.sendIMCard('5', { users: ['1'] }), method: 'POST', path: '/nodes/5/im-card', body: { users: ['1'] } },
  'node.copy': { call: (a) => a.node.copy('5', { target_parent_id: '6' }), method: 'POST', path: '/nodes/5/copy', body: { target_parent_id: '6' } },
  'node.batch': { call: (a) => a.node.batch({ op: 'delete', node_ids: ['1', '2'] }), method: 'POST', path: '/nodes/batch', body: { op: 'delete', node_ids: ['1', '2'] } },
  'node.versionSignedUrl': { call: (a) => a.node.versionSignedUrl('5', 2), method: 'GET', path: '/nodes/5/versions/2/download', query: { url: '1' } },
  'node.follow': { call: (a) => a.node.follow('5', true), method: 'PUT', path: '/nodes/5/follow', body: { follow: true } },
  'node.follows': { call: (a) => a.node.follows(), method: 'GET', path: '/follows' },
  'node.setClassification': {
    call: (a) => a.node.setClassification('5', 2, '涉密', true),
    method: 'PATCH',
    path: '/nodes/5/classification',
    body: { classification: 2, reason: '涉密', apply_to_children: true },
  },
  'node.setEditMode': { call: (a) => a.node.setEditMode('5', 'exclusive'), method: 'POST', path: '/nodes/5/edit-mode', body: { mode: 'exclusive' } },
  'node.lock': { call: (a) => a.node.lock('5'), method: 'POST', path: '/nodes/5/lock', body: {} },
  'node.unlock': { call: (a) => a.node.unlock('5'), method: 'DELETE', path: '/nodes/5/lock' },
  'node.lockBeat': { call: (a) => a.node.lockBeat('5'), method: 'POST', path: '/nodes/5/lock/heartbeat', body: {} },
  'node.createUrge': {
    call: (a) => a.node.createUrge('5', { note: '看一下', deadline: null, recipients: ['2'] }),
    method: 'POST',
    path: '/nodes/5/urges',
    body: { note: '看一下', deadline: null, recipients: ['2'] },
  },
  'node.urgeCandidates': { call: (a) => a.node.urgeCandidates('5'), method: 'GET', path: '/nodes/5/urge-candidates' },
  'node.urges': { call: (a) => a.node.urges('received'), method: 'GET', path: '/urges', query: { role: 'received', status: 'open' } },
  'node.urgeAct': { call: (a) => a.node.urgeAct('8', 'done'), method: 'POST', path: '/urges/8/done', body: {} },

  'comment.list': { call: (a) => a.comment.list('5', { page: 1 }), method: 'GET', path: '/nodes/5/comments', query: { page: '1' } },
  'comment.create': { call: (a) => a.comment.create('5', { content: 'hi', mentions: ['2'] }), method: 'POST', path: '/nodes/5/comments', body: { content: 'hi', mentions: ['2'] } },
  'comment.remove': { call: (a) => a.comment.remove('7'), method: 'DELETE', path: '/comments/7' },

  'download.signedUrl': { call: (a) => a.download.signedUrl('42'), method: 'GET', path: '/download/42', query: { url: '1' } },
  'download.pack': { call: (a) => a.download.pack(['1', '2']), method: 'POST', path: '/download/pack', body: { node_ids: ['1', '2'] } },
  'download.packStatus': { call: (a) => a.download.packStatus('t/1'), method: 'GET', path: '/download/pack/t%2F1' },

  'upload.init': {
    call: (a) => a.upload.init({ parent_id: '0', name: 'a', size: 1, md5: 'm', chunk_size: 8, parts: [{ index: 0, md5: 'm', size: 1 }] }),
    method: 'POST',
    path: '/upload/init',
    body: { parent_id: '0', name: 'a', size: 1, md5: 'm', chunk_size: 8, parts: [{ index: 0, md5: 'm', size: 1 }] },
  },
  'upload.partUrls': { call: (a) => a.upload.partUrls('u1', [0, 2]), method: 'POST', path: '/upload/u1/url', body: { part_indexes: [0, 2] } },
  'upload.sendPart': { call: (a) => a.upload.sendPart('u1', 3, 'QUJD'), method: 'POST', path: '/upload/u1/part', body: { index: 3, data: 'QUJD' }, timeoutMs: 0 },
  'upload.uploadedParts': { call: (a) => a.upload.uploadedParts('u1'), method: 'GET', path: '/upload/u1/parts' },
  'upload.complete': { call: (a) => a.upload.complete('u1'), method: 'POST', path: '/upload/u1/complete', body: {} },
  'upload.complete with strategy': {
    call: (a) => a.upload.complete('u1', { md5: 'm', conflict_strategy: 'overwrite' }),
    method: 'POST',
    path: '/upload/u1/complete',
    body: { md5: 'm', conflict_strategy: 'overwrite' },
  },
  'upload.abort': { call: (a) => a.upload.abort('u1'), method: 'POST', path: '/upload/u1/abort', body: {} },

  'preview.url': { call: (a) => a.preview.url('5'), method: 'GET', path: '/preview/url/5' },
  'preview.url with watermark': { call: (a) => a.preview.url('5', { watermark: true }), method: 'GET', path: '/preview/url/5', query: { watermark: 'true' } },
  'preview.office': { call: (a) => a.preview.office('5'), method: 'GET', path: '/preview/office/5' },
  'preview.edit': { call: (a) => a.preview.edit('5'), method: 'GET', path: '/office/edit/5' },
  'preview.save': { call: (a) => a.preview.save('5'), method: 'POST', path: '/office/edit/5/save' },
  'preview.heartbeat': { call: (a) => a.preview.heartbeat('5'), method: 'POST', path: '/preview/office/5/heartbeat' },

  'share.list': { call: (a) => a.share.list({ status: 'active' }), method: 'GET', path: '/shares', query: { status: 'active' } },
  'share.create': {
    call: (a) => a.share.create({ node_id: '5', perm: 5, expire_at: null, password: 'x1', allow_download: true }),
    method: 'POST',
    path: '/shares',
    body: { node_id: '5', perm: 5, expire_at: null, password: 'x1', allow_download: true },
  },
  'share.update': { call: (a) => a.share.update('3', { audience: 'internal', targets: [] }), method: 'PATCH', path: '/shares/3', body: { audience: 'internal', targets: [] } },
  'share.get': { call: (a) => a.share.get('3'), method: 'GET', path: '/shares/3' },
  'share.remove': { call: (a) => a.share.remove('3'), method: 'DELETE', path: '/shares/3' },
  'share.revoke': { call: (a) => a.share.revoke('3'), method: 'POST', path: '/shares/3/revoke' },
  'share.restore': { call: (a) => a.share.restore('3'), method: 'POST', path: '/shares/3/restore' },
  'share.renew': { call: (a) => a.share.renew('3', {}), method: 'POST', path: '/shares/3/renew', body: { expire_at: null } },
  'share.stats': { call: (a) => a.share.stats('3'), method: 'GET', path: '/shares/3/stats' },
  'share.accessLog': { call: (a) => a.share.accessLog('3', { page: 2 }), method: 'GET', path: '/shares/3/access', query: { page: '2' } },
  'share.inbox': { call: (a) => a.share.inbox({ node_id: '5' }), method: 'GET', path: '/shares/inbox', query: { node_id: '5' } },
  'share.dismiss': { call: (a) => a.share.dismiss('3'), method: 'DELETE', path: '/shares/inbox/3' },
  'share.read': { call: (a) => a.share.read('3'), method: 'POST', path: '/shares/inbox/3/read' },
  'share.readAll': { call: (a) => a.share.readAll(), method: 'POST', path: '/shares/inbox/read' },
  'share.access': {
    call: (a) => a.share.access('t k', 'ticket', '9'),
    method: 'GET',
    path: '/s/t%20k',
    query: { node_id: '9' },
    noAuthRetry: true,
    headers: { 'x-share-token': 'ticket' },
  },
  'share.verify': { call: (a) => a.share.verify('tk', 'pw'), method: 'POST', path: '/s/tk/verify', body: { password: 'pw' }, noAuthRetry: true },
  'share.download': { call: (a) => a.share.download('tk', undefined, '9'), method: 'POST', path: '/s/tk/download', body: { node_id: '9' }, noAuthRetry: true },
  'share.save': {
    call: (a) => a.share.save('tk', { target_parent_id: '0', node_ids: ['9'] }, 'ticket'),
    method: 'POST',
    path: '/s/tk/save',
    body: { target_parent_id: '0', node_ids: ['9'] },
    headers: { 'x-share-token': 'ticket', authorization: 'Bearer tok' },
  },

  'space.list': { call: (a) => a.space.list(), method: 'GET', path: '/spaces', query: { page: '1', page_size: '20' } },
  'space.create': { call: (a) => a.space.create({ name: '研发' }), method: 'POST', path: '/spaces', body: { name: '研发' } },
  'space.get': { call: (a) => a.space.get('4'), method: 'GET', path: '/spaces/4' },
  'space.update': { call: (a) => a.space.update('4', { quota_limit: 0 }), method: 'PATCH', path: '/spaces/4', body: { quota_limit: 0 } },
  'space.remove': { call: (a) => a.space.remove('4'), method: 'DELETE', path: '/spaces/4' },
  'space.members': { call: (a) => a.space.members('4'), method: 'GET', path: '/spaces/4/members', query: { page: '1', page_size: '50' } },
  'space.addMembers': { call: (a) => a.space.addMembers('4', { user_ids: ['1'], role: 2 }), method: 'POST', path: '/spaces/4/members', body: { user_ids: ['1'], role: 2 } },
  'space.updateMemberRole': { call: (a) => a.space.updateMemberRole('4', '1', 1), method: 'PATCH', path: '/spaces/4/members/1', body: { role: 1 } },
  'space.removeMember': { call: (a) => a.space.removeMember('4', '1'), method: 'DELETE', path: '/spaces/4/members/1' },
  'space.deptGrants': { call: (a) => a.space.deptGrants('4'), method: 'GET', path: '/spaces/4/dept-grants' },
  'space.addDeptGrant': { call: (a) => a.space.addDeptGrant('4', { dept_ext_id: 'd1', role: 3, dept_name: '财务' }), method: 'POST', path: '/spaces/4/dept-grants', body: { dept_ext_id: 'd1', role: 3, dept_name: '财务' } },
  'space.removeDeptGrant': { call: (a) => a.space.removeDeptGrant('4', 'd/1'), method: 'DELETE', path: '/spaces/4/dept-grants/d%2F1' },

  'search.files': { call: (a) => a.search.files({ q: '报告', scope: 'all', page: 1 }), method: 'GET', path: '/search/files', query: { q: '报告', scope: 'all', page: '1' } },
  'search.content': { call: (a) => a.search.content({ q: '预算' }), method: 'GET', path: '/search/content', query: { q: '预算' } },
  'recent.list': { call: (a) => a.recent.list({ limit: 30 }), method: 'GET', path: '/recent', query: { limit: '30' } },
  'recent.clear': { call: (a) => a.recent.clear(), method: 'DELETE', path: '/recent' },
  'trash.list': { call: (a) => a.trash.list(), method: 'GET', path: '/trash', query: { page: '1', page_size: '50' } },
  'trash.purge': { call: (a) => a.trash.purge('5'), method: 'DELETE', path: '/trash/5' },
  'trash.empty': { call: (a) => a.trash.empty(), method: 'POST', path: '/trash/empty' },
  'notification.list': {
    call: (a) => a.notification.list({ unread_only: false, type: 'file.urge' }),
    method: 'GET',
    path: '/notifications',
    query: { unread_only: 'false', type: 'file.urge' },
  },
  'notification.read': { call: (a) => a.notification.read('3'), method: 'POST', path: '/notifications/3/read', body: {} },
  'notification.readAll': { call: (a) => a.notification.readAll(), method: 'POST', path: '/notifications/read-all', body: {} },
  'notification.remove': { call: (a) => a.notification.remove('3'), method: 'DELETE', path: '/notifications/3' },
  'notification.clearRead': { call: (a) => a.notification.clearRead(), method: 'POST', path: '/notifications/clear-read', body: {} },
  'task.list': { call: (a) => a.task.list({ type: 'pack' }), method: 'GET', path: '/tasks', query: { type: 'pack' } },
  'task.remove': { call: (a) => a.task.remove('t1'), method: 'DELETE', path: '/tasks/t1' },
  'task.clearFinished': { call: (a) => a.task.clearFinished(), method: 'DELETE', path: '/tasks' },
  'me.getPreferences': { call: (a) => a.me.getPreferences(), method: 'GET', path: '/me/preferences' },
  'me.updatePreferences': { call: (a) => a.me.updatePreferences({ density: 'compact' }), method: 'PATCH', path: '/me/preferences', body: { density: 'compact' } },
  'user.search': { call: (a) => a.user.search('li'), method: 'GET', path: '/users/search', query: { q: 'li', limit: '20' } },
  'user.departments': { call: (a) => a.user.departments(), method: 'GET', path: '/org/departments' },
  'user.orgTree': { call: (a) => a.user.orgTree(), method: 'GET', path: '/org/tree' },

  'ai.models': { call: (a) => a.ai.models(), method: 'GET', path: '/ai/models' },
  'ai.list': { call: (a) => a.ai.list(), method: 'GET', path: '/ai/conversations', query: { page: '1', page_size: '20' } },
  'ai.get': { call: (a) => a.ai.get('c1'), method: 'GET', path: '/ai/conversations/c1' },
  'ai.create': { call: (a) => a.ai.create('问题', 'all', ''), method: 'POST', path: '/ai/conversations', body: { question: '问题', scope: 'all' }, timeoutMs: 115000 },
  'ai.ask': { call: (a) => a.ai.ask('c1', '再问', 'personal,collab', 'm2'), method: 'POST', path: '/ai/conversations/c1/messages', body: { question: '再问', scope: 'personal,collab', model_id: 'm2' }, timeoutMs: 115000 },
  'ai.remove': { call: (a) => a.ai.remove('c1'), method: 'DELETE', path: '/ai/conversations/c1' },
  'ai.removeMessage': { call: (a) => a.ai.removeMessage('c1', 'm1'), method: 'DELETE', path: '/ai/conversations/c1/messages/m1' },
  'events.wait': { call: (a) => a.events.wait(0), method: 'GET', path: '/events/wait', query: { after: '0' }, timeoutMs: 28000 },
};

describe('endpoint table', () => {
  it.each(Object.entries(rows))('%s', async (_name, row) => {
    const a = apis();
    await row.call(a);
    expect(a.fetch.calls).toHaveLength(1);
    const [sent] = a.fetch.calls;
    expect(sent.method).toBe(row.method);
    expect(sent.path).toBe(`/harbex/api/v1${row.path}`);
    expect(sent.query).toEqual(row.query ?? {});
    expect(sent.body).toEqual(row.body);
    expect(sent.headers.has('content-type')).toBe(row.body !== undefined);
    expect(sent.headers.get('authorization')).toBe(row.noAuthRetry ? null : 'Bearer tok');
    for (const [name, value] of Object.entries(row.headers ?? {})) expect(sent.headers.get(name)).toBe(value);
    const [opts] = a.options;
    expect(!!opts.noAuthRetry).toBe(!!row.noAuthRetry);
    expect(!!opts.quietUnauthorized).toBe(!!row.quiet);
    expect(opts.timeoutMs).toBe(row.timeoutMs);
  });
});

describe('shaping inputs and replies', () => {
  it('sends name conflicts trimmed and unique, and nothing when all are blank', async () => {
    const a = apis({ list: [{ id: '1', name: 'a.txt' }] });
    expect(await a.node.nameConflicts('0', ['a.txt', ' a.txt', ''])).toEqual([{ id: '1', name: 'a.txt' }]);
    expect(a.fetch.calls[0].body).toEqual({ parent_id: '0', names: ['a.txt'] });
    expect(await a.node.nameConflicts('0', [' ', ''])).toEqual([]);
    expect(a.fetch.calls).toHaveLength(1);
  });

  it('unwraps lists and fills what a reply leaves out', async () => {
    const a = apis({ list: [{ user_id: '1' }] });
    expect(await a.node.collaborators('5')).toEqual({ list: [{ user_id: '1' }], inherited: [], inherited_from: null });
    expect(await apis(null).node.ancestors('5')).toEqual([]);
    expect(await apis(null).me.getPreferences()).toEqual({});
    expect(await apis({ indexes: [0, 2], size: 9 }).upload.listMissingParts('u', 4)).toEqual([1, 3]);
  });

  it('builds download addresses without requesting them', () => {
    const a = apis();
    expect(a.download.downloadUrl('42')).toBe('/harbex/api/v1/download/42');
    expect(a.node.versionDownloadUrl('42', 3)).toBe('/harbex/api/v1/nodes/42/versions/3/download');
    expect(a.fetch.calls).toHaveLength(0);
  });

  it('keeps ids inside their own path segment', async () => {
    const a = apis();
    await a.node.get('../../auth/logout');
    expect(a.fetch.calls[0].path).toBe('/harbex/api/v1/nodes/..%2F..%2Fauth%2Flogout');
  });

  it('routes the session calls through the desktop shell when there is one', async () => {
    const shell = {
      login: vi.fn(async () => ({ ok: true })),
      logout: vi.fn(async () => ({ ok: true })),
      register: vi.fn(async () => ({ ok: true })),
      changePassword: vi.fn(async () => ({ ok: true })),
    } satisfies DesktopShell;
    const fetch = fakeFetch();
    const identity = createIdentityApi(new HttpClient({ baseUrl: '/x', fetchImpl: fetch.impl }), () => shell);
    await identity.login('e@x', 'p');
    await identity.register({ email: 'e@x', code: '1', password: 'p' });
    expect(await identity.changePassword({ password: 'n' })).toEqual({ ok: true });
    await identity.logout();
    expect(shell.login).toHaveBeenCalledWith('e@x', 'p');
    expect(shell.register).toHaveBeenCalledWith({ email: 'e@x', code: '1', password: 'p' });
    expect(shell.changePassword).toHaveBeenCalledWith({ password: 'n' });
    expect(shell.logout).toHaveBeenCalledTimes(1);
    expect(fetch.calls).toHaveLength(0);
    await identity.verify('1');
    expect(fetch.calls.map((c) => c.path)).toEqual(['/x/auth/email/verify']);
  });
});
