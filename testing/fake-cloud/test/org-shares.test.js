// The organisation (nested departments, colleagues, the control call that reshapes it, person
// search) and what sharing does with it: link tokens the client's parser accepts, the lock stage,
// department recipients, and the inbox's "mark all read".

import { describe, expect, it } from 'vitest';
import { shareTokenFromText } from '../../../packages/core/src/shareToken.ts';
import { COLLEAGUE_PASSWORD } from '../src/seed.js';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const colleague = async (email) => (await t.login(email, COLLEAGUE_PASSWORD)).access_token;
const idOf = async (token) => (await t.ok('GET', '/auth/me', { token })).id;
const rootItem = async (name) => (await t.ok('GET', '/nodes/0/children', { token: t.token })).list.find((n) => n.name === name);
const inbox = (token) => t.ok('GET', '/shares/inbox?page_size=100', { token });

describe('organisation', () => {
  it('answers nested departments, members of an unlisted department, colleagues who sign in and a second space', async () => {
    const tree = await t.ok('GET', '/org/tree', { token: t.token });
    const parent = Object.fromEntries(tree.departments.map((d) => [d.name, d.parent_ext_id]));
    expect(parent).toMatchObject({ 汀岚科技: null, 研发部: 'hq', 前端组: 'rnd', 设计组: 'product' });
    const listed = new Set(tree.departments.map((d) => d.ext_id));
    const member = Object.fromEntries(tree.members.map((m) => [m.name, m.dept_ext_id]));
    expect(member).toMatchObject({ 演示用户: 'product', 李雷: 'frontend', 孙丽: 'ops' });
    expect(listed.has(member.孙丽)).toBe(false);
    expect(await t.ok('GET', '/org/departments', { token: t.token })).toEqual({ list: tree.departments });

    const lilei = await colleague('lilei@harbex.test');
    expect(await t.ok('GET', '/auth/me', { token: lilei })).toMatchObject({ name: '李雷', department: '前端组', has_org: true });
    const spaces = (await t.ok('GET', '/spaces', { token: t.token })).list;
    expect(spaces.map((s) => [s.name, s.my_role])).toEqual([
      ['产品团队', 1],
      ['市场活动', 2],
    ]);

    await t.control('POST', '/users', { email: 'solo@harbex.test', password: 'solo12345', has_org: false });
    const solo = (await t.login('solo@harbex.test', 'solo12345')).access_token;
    expect(await t.ok('GET', '/org/tree', { token: solo })).toEqual({ departments: [], members: [] });
  });

  it('reshapes an organisation through the control call and tells its members', async () => {
    await t.control('POST', '/config', { long_poll_ms: 50 });
    const before = (await t.ok('GET', '/events/wait?after=0', { token: t.token })).next;
    const result = await t.control('POST', '/org', {
      departments: [
        { ext_id: 'a', name: '甲', parent_ext_id: null },
        { ext_id: 'b', name: '乙', parent_ext_id: 'a' },
      ],
      members: [
        { email: 'lilei@harbex.test', dept_ext_id: 'b' },
        { email: 'new1@harbex.test', name: '新同事', dept_ext_id: 'a' },
        { email: 'new2@harbex.test', name: '带密码', dept_ext_id: 'b', password: 'pass12345' },
      ],
    });
    expect(result).toEqual({ departments: 2, members: 8 });
    expect((await t.ok('GET', `/events/wait?after=${before}`, { token: t.token })).events).toEqual([expect.objectContaining({ event: 'org.changed' })]);

    const tree = await t.ok('GET', '/org/tree', { token: t.token });
    expect(tree.departments.map((d) => d.name)).toEqual(['甲', '乙']);
    expect(tree.members.filter((m) => m.dept_ext_id === 'b').map((m) => m.name).sort()).toEqual(['带密码', '李雷'].sort());
    expect((await t.call('POST', '/auth/email/login', { body: { email: 'new1@harbex.test', password: 'guess12345' } })).body.code).toBe(11509);
    expect((await t.login('new2@harbex.test', 'pass12345')).access_token).toBeTruthy();

    const duplicate = await t.call('POST', '/__fake/org', { body: { departments: [{ ext_id: 'x', name: '一' }, { ext_id: 'x', name: '二' }] } });
    expect(duplicate.body.code).toBe(10401);
  });

  it('finds colleagues by two characters of a name or a whole verified e-mail, within the caller range', async () => {
    const search = async (q, token = t.token) => (await t.ok('GET', `/users/search?q=${encodeURIComponent(q)}&limit=20`, { token })).list;
    expect(await search('李雷')).toEqual([expect.objectContaining({ name: '李雷', department: '前端组', email: 'l***@harbex.test' })]);
    expect(await search('李')).toEqual([]);
    expect((await search('HANMEIMEI@harbex.test')).map((u) => u.name)).toEqual(['韩梅梅']);
    expect(await search('hanmeimei@harbex')).toEqual([]);
    expect((await search('孙丽'))[0]).toMatchObject({ department: '运维部' });

    await t.control('PATCH', '/users', { email: 'hanmeimei@harbex.test', email_verified: false });
    expect(await search('hanmeimei@harbex.test')).toEqual([]);

    await t.control('POST', '/users', { email: 'solo@harbex.test', password: 'solo12345', has_org: false, name: '独行者' });
    await t.control('POST', '/users', { email: 'other@harbex.test', password: 'other1234', has_org: false, name: '独立人' });
    const solo = (await t.login('solo@harbex.test', 'solo12345')).access_token;
    expect((await search('独立', solo)).map((u) => u.name)).toEqual(['独立人']);
    expect(await search('李雷', solo)).toEqual([]);
    expect(await search('', solo)).toEqual([]);
  });
});

describe('sharing within the organisation', () => {
  it('issues link tokens that the client link parser takes from the copied link', async () => {
    const node = await rootItem('季度数据.csv');
    for (let i = 0; i < 5; i += 1) {
      const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id } });
      expect(share.token).toMatch(/^[a-z2-7]{16,64}$/);
      expect(shareTokenFromText(share.url, false)).toBe(share.token);
    }
  });

  it('shows a locked share by name, kind and sharer without its contents or preview', async () => {
    const docs = await rootItem('文档');
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: docs.id, password: 'ab12' } });
    const locked = await t.ok('GET', `/s/${share.token}`);
    expect(locked.share).toMatchObject({ need_password: true, creator_name: '演示用户', creator_dept: '产品部' });
    expect(locked.node).toMatchObject({ id: docs.id, name: '文档', node_type: 1 });
    expect(locked).toMatchObject({ preview_url: null, children: [] });
    expect(await t.ok('GET', `/shares/${share.id}/stats`, { token: t.token })).toMatchObject({ views: 0 });

    const file = await rootItem('季度数据.csv');
    const fileShare = await t.ok('POST', '/shares', { token: t.token, body: { node_id: file.id, password: 'ab12' } });
    const lockedFile = await t.ok('GET', `/s/${fileShare.token}`);
    expect(lockedFile.node).toMatchObject({ name: '季度数据.csv', node_type: 2, ext: 'csv', category: 'xls' });
    expect(lockedFile.node.md5).toBeUndefined();
    expect(lockedFile.preview_url).toBeNull();
  });

  it('previews an open share inline, while its download address stays an attachment', async () => {
    const file = await rootItem('季度数据.csv');
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: file.id } });
    const open = await t.ok('GET', `/s/${share.token}`);
    expect(new URL(open.preview_url).pathname).toMatch(/\/inline\//);
    const { download_url: url } = await t.ok('POST', `/s/${share.token}/download`, { body: {} });
    expect(new URL(url).pathname).toMatch(/\/storage\//);
  });

  it('delivers a department share to the members of the department and of every department below it', async () => {
    const [lilei, wangqiang, hanmeimei] = await Promise.all(['lilei', 'wangqiang', 'hanmeimei'].map((n) => colleague(`${n}@harbex.test`)));
    const node = await rootItem('季度数据.csv');
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets: [{ kind: 'dept', dept_ext_id: 'rnd' }] } });
    expect(share.targets).toEqual([{ kind: 'dept', user_id: '', dept_ext_id: 'rnd', name: '研发部' }]);
    expect((await inbox(lilei)).unread_count).toBe(1);
    expect((await inbox(wangqiang)).list.map((i) => i.share_id)).toEqual([share.id]);
    expect((await inbox(hanmeimei)).list).toEqual([]);
    expect((await t.ok('GET', `/s/${share.token}`, { token: lilei })).node.id).toBe(node.id);
    expect((await t.call('GET', `/s/${share.token}`, { token: hanmeimei })).body.code).toBe(10600);
    expect((await t.call('GET', `/shares/${share.id}`, { token: hanmeimei })).body.code).toBe(10404);

    const unknown = await t.call('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets: [{ kind: 'dept', dept_ext_id: 'nowhere' }] } });
    expect([unknown.body.code, unknown.body.message]).toEqual([10401, '找不到分享的部门']);
  });

  it('gives a whole-tenant share to every colleague, and refuses it to a personal user', async () => {
    const node = await rootItem('季度数据.csv');
    await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets: [{ kind: 'tenant', name: '全员' }] } });
    expect((await inbox(await colleague('sunli@harbex.test'))).unread_count).toBe(1);

    await t.control('POST', '/users', { email: 'solo@harbex.test', password: 'solo12345', has_org: false });
    const solo = (await t.login('solo@harbex.test', 'solo12345')).access_token;
    const own = await t.ok('POST', '/nodes', { token: solo, body: { parent_id: '0', name: '私人' } });
    const refused = await t.call('POST', '/shares', { token: solo, body: { node_id: own.id, internal_only: true, targets: [] } });
    expect(refused.body).toMatchObject({ code: 10401, message: '请选择要分享的人' });
    const lileiId = await idOf(await colleague('lilei@harbex.test'));
    const crossing = await t.call('POST', '/shares', { token: solo, body: { node_id: own.id, internal_only: true, targets: [{ kind: 'user', user_id: lileiId }] } });
    expect(crossing.body.code).toBe(10401);
  });

  it('marks every received share read, revoked and expired ones included', async () => {
    const lilei = await colleague('lilei@harbex.test');
    const lileiId = await idOf(lilei);
    const node = await rootItem('季度数据.csv');
    const targets = [{ kind: 'user', user_id: lileiId }];
    const shares = [];
    for (let i = 0; i < 3; i += 1) shares.push(await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets } }));
    await t.ok('POST', `/shares/${shares[0].id}/revoke`, { token: t.token });
    await t.ok('PATCH', `/shares/${shares[1].id}`, { token: t.token, body: { expire_at: new Date(Date.now() - 1000).toISOString() } });
    expect((await inbox(lilei)).unread_count).toBe(3);
    await t.ok('POST', '/shares/inbox/read', { token: lilei });
    const after = await inbox(lilei);
    expect([after.unread_count, after.list.every((i) => i.read)]).toEqual([0, true]);
  });

  it('records a share notification as read for a user who switched share notices off', async () => {
    const lilei = await colleague('lilei@harbex.test');
    await t.ok('PATCH', '/me/preferences', { token: lilei, body: { notify_share: false } });
    const node = await rootItem('季度数据.csv');
    await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets: [{ kind: 'user', user_id: await idOf(lilei) }] } });
    const notes = await t.ok('GET', '/notifications?page=1&page_size=20', { token: lilei });
    expect(notes).toMatchObject({ unread_count: 0, list: [expect.objectContaining({ type: 'share.inbox', read: true })] });
    expect((await inbox(lilei)).unread_count).toBe(1);
  });
});
