// Collaborators and team-space management: rights that the node calls honour, overwrite on a
// second grant, the collaboration list, realtime notices, and department grants that bring and
// take members.

import { describe, expect, it } from 'vitest';
import { COLLEAGUE_PASSWORD } from '../src/seed.js';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const colleague = async (email) => (await t.login(email, COLLEAGUE_PASSWORD)).access_token;
const idOf = async (token) => (await t.ok('GET', '/auth/me', { token })).id;
const rootItem = async (name) => (await t.ok('GET', '/nodes/0/children', { token: t.token })).list.find((n) => n.name === name);
const fileIn = async (folderId, token) => (await t.ok('GET', `/nodes/${folderId}/children`, { token })).list[0];

describe('collaborators', () => {
  it('grants a folder with a tier, overwrites it, honours it below and takes it away', async () => {
    const lilei = await colleague('lilei@harbex.test');
    const lileiId = await idOf(lilei);
    const docs = await rootItem('文档');
    expect((await t.call('GET', `/nodes/${docs.id}/children`, { token: lilei })).body.code).toBe(10404);

    const added = await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: t.token, body: { user_ids: [lileiId], perm: 7 } });
    expect(added.list).toEqual([expect.objectContaining({ user_id: lileiId, name: '李雷', perm: 7 })]);
    const listing = await t.ok('GET', `/nodes/${docs.id}/children`, { token: lilei });
    expect(listing.folder).toMatchObject({ perm: 7, collab_by: '演示用户', collab_inherited: false });
    const file = listing.list[0];
    expect(file).toMatchObject({ perm: 7, collab_inherited: true });
    expect((await t.call('GET', `/nodes/${file.id}/download`, { token: lilei })).body?.code ?? 0).not.toBe(10002);

    // Lowering overwrites: the download bit is gone, not kept.
    await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: t.token, body: { user_ids: [lileiId], perm: 3 } });
    expect((await fileIn(docs.id, lilei)).perm).toBe(3);
    expect((await t.ok('GET', `/nodes/${docs.id}/collaborators`, { token: t.token })).list.map((c) => c.perm)).toEqual([3]);
    const inner = await t.ok('GET', `/nodes/${file.id}/collaborators`, { token: t.token });
    expect(inner).toMatchObject({ list: [], inherited: [expect.objectContaining({ user_id: lileiId })], inherited_from: { id: docs.id, name: '文档' } });

    const collab = async (token) => (await t.ok('GET', '/collab?limit=10', { token })).list.map((n) => n.name);
    expect(await collab(lilei)).toEqual(['文档']);
    expect(await collab(t.token)).toEqual(['文档']);
    expect((await rootItem('文档')).collaborators).toEqual(['李雷']);

    await t.ok('DELETE', `/nodes/${docs.id}/collaborators/${lileiId}`, { token: t.token });
    expect((await t.call('GET', `/nodes/${docs.id}/children`, { token: lilei })).body.code).toBe(10404);
    expect(await collab(lilei)).toEqual([]);
    expect((await t.call('DELETE', `/nodes/${docs.id}/collaborators/${lileiId}`, { token: t.token })).body.code).toBe(10404);
  });

  it('needs the manage right and refuses bad requests', async () => {
    const lilei = await colleague('lilei@harbex.test');
    const han = await colleague('hanmeimei@harbex.test');
    const [lileiId, hanId, demoId] = await Promise.all([idOf(lilei), idOf(han), idOf(t.token)]);
    const docs = await rootItem('文档');
    await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: t.token, body: { user_ids: [lileiId], perm: 15 } });
    const cases = [
      [lilei, { user_ids: [hanId], perm: 7 }, 10002],
      [t.token, { user_ids: [], perm: 7 }, 10401],
      [t.token, { user_ids: [hanId], perm: 4 }, 10401],
      [t.token, { user_ids: [hanId], perm: 32 }, 10401],
      [t.token, { user_ids: [demoId], perm: 7 }, 10401],
      [t.token, { user_ids: ['999999'], perm: 7 }, 10401],
    ];
    for (const [token, body, code] of cases) expect((await t.call('POST', `/nodes/${docs.id}/collaborators`, { token, body })).body.code).toBe(code);
    expect((await t.call('DELETE', `/nodes/${docs.id}/collaborators/${lileiId}`, { token: lilei })).body.code).toBe(10002);

    // A manager among the collaborators may add others.
    await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: t.token, body: { user_ids: [lileiId], perm: 31 } });
    await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: lilei, body: { user_ids: [hanId], perm: 3 } });
    expect((await t.ok('GET', `/nodes/${docs.id}/children`, { token: han })).folder.perm).toBe(3);
  });

  it('tells the colleague and the owner that the rights changed', async () => {
    await t.control('POST', '/config', { long_poll_ms: 50 });
    const lilei = await colleague('lilei@harbex.test');
    const before = (await t.ok('GET', '/events/wait?after=0', { token: lilei })).next;
    const docs = await rootItem('文档');
    await t.ok('POST', `/nodes/${docs.id}/collaborators`, { token: t.token, body: { user_ids: [await idOf(lilei)], perm: 7 } });
    const events = (await t.ok('GET', `/events/wait?after=${before}`, { token: lilei })).events;
    expect(events).toEqual([expect.objectContaining({ event: 'node.acl_changed', data: expect.objectContaining({ node_id: docs.id }) })]);
  });
});

describe('space management', () => {
  const spaceNamed = async (token, name) => (await t.ok('GET', '/spaces?page_size=100', { token })).list.find((s) => s.name === name);

  it('adds members, changes roles and removes hand-added members', async () => {
    const wang = await colleague('wangqiang@harbex.test');
    const wangId = await idOf(wang);
    const space = await spaceNamed(t.token, '产品团队');
    expect(await spaceNamed(wang, '产品团队')).toBeUndefined();
    await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [wangId], role: 3 } });
    expect(await spaceNamed(wang, '产品团队')).toMatchObject({ my_role: 3, member_count: 2 });
    expect((await t.call('POST', `/spaces/${space.id}/members`, { token: wang, body: { user_ids: [wangId], role: 1 } })).body.code).toBe(10002);
    await t.ok('PATCH', `/spaces/${space.id}/members/${wangId}`, { token: t.token, body: { role: 2 } });
    expect((await spaceNamed(wang, '产品团队')).my_role).toBe(2);
    await t.ok('DELETE', `/spaces/${space.id}/members/${wangId}`, { token: t.token });
    expect(await spaceNamed(wang, '产品团队')).toBeUndefined();
  });

  it('keeps a manager: the last one can be neither removed nor demoted until another is named', async () => {
    const wang = await colleague('wangqiang@harbex.test');
    const wangId = await idOf(wang);
    const meId = await idOf(t.token);
    const space = await spaceNamed(t.token, '产品团队');
    const refused = async (method, body) => (await t.call(method, `/spaces/${space.id}/members/${meId}`, { token: t.token, body })).body;
    expect(await refused('DELETE')).toMatchObject({ code: 10401, message: '空间至少要有一位管理员' });
    expect((await refused('PATCH', { role: 2 })).code).toBe(10401);
    await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [wangId], role: 1 } });
    await t.ok('DELETE', `/spaces/${space.id}/members/${meId}`, { token: t.token });
    expect(await spaceNamed(wang, '产品团队')).toMatchObject({ my_role: 1, member_count: 1 });
  });

  it('brings a department (and the ones below it) in with a grant and takes it out again', async () => {
    const lilei = await colleague('lilei@harbex.test');
    const wang = await colleague('wangqiang@harbex.test');
    const [lileiId] = await Promise.all([idOf(lilei)]);
    const space = await spaceNamed(t.token, '产品团队');
    const grant = await t.ok('POST', `/spaces/${space.id}/dept-grants`, { token: t.token, body: { dept_ext_id: 'rnd', role: 3 } });
    expect(grant).toMatchObject({ dept_ext_id: 'rnd', dept_name: '研发部', role: 3 });
    expect(await t.ok('GET', `/spaces/${space.id}/dept-grants`, { token: t.token })).toEqual({ list: [grant] });
    expect(await spaceNamed(lilei, '产品团队')).toMatchObject({ my_role: 3 });
    expect(await spaceNamed(wang, '产品团队')).toMatchObject({ my_role: 3 });

    const members = (await t.ok('GET', `/spaces/${space.id}/members?page_size=100`, { token: t.token })).list;
    expect(members.find((m) => m.user_id === lileiId)).toMatchObject({ source: 'dept', dept_ext_id: 'rnd', dept_name: '研发部', role: 3 });
    expect((await t.call('DELETE', `/spaces/${space.id}/members/${lileiId}`, { token: t.token })).body.code).toBe(10401);
    expect((await t.call('POST', `/spaces/${space.id}/dept-grants`, { token: t.token, body: { dept_ext_id: ' ', role: 2 } })).body.code).toBe(10401);
    expect((await t.call('POST', `/spaces/${space.id}/dept-grants`, { token: lilei, body: { dept_ext_id: 'market', role: 2 } })).body.code).toBe(10002);

    // Granting again with another role changes the role of the department's members.
    await t.ok('POST', `/spaces/${space.id}/dept-grants`, { token: t.token, body: { dept_ext_id: 'rnd', dept_name: '研发', role: 2 } });
    expect(await spaceNamed(lilei, '产品团队')).toMatchObject({ my_role: 2 });

    await t.ok('DELETE', `/spaces/${space.id}/dept-grants/${encodeURIComponent('rnd')}`, { token: t.token });
    expect(await spaceNamed(lilei, '产品团队')).toBeUndefined();
    expect(await t.ok('GET', `/spaces/${space.id}/dept-grants`, { token: t.token })).toEqual({ list: [] });
    expect((await t.call('DELETE', `/spaces/${space.id}/dept-grants/rnd`, { token: t.token })).body.code).toBe(10404);
  });

  it('dissolving puts the files in the dissolver trash instead of deleting them', async () => {
    const wang = await colleague('wangqiang@harbex.test');
    const space = await spaceNamed(t.token, '产品团队');
    await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [await idOf(wang)], role: 2 } });
    const file = await fileIn(space.root_node_id, t.token);
    expect((await t.call('DELETE', `/spaces/${space.id}`, { token: wang })).body.code).toBe(10002);

    await t.ok('DELETE', `/spaces/${space.id}`, { token: t.token });
    expect(await spaceNamed(t.token, '产品团队')).toBeUndefined();
    expect(await spaceNamed(wang, '产品团队')).toBeUndefined();
    expect((await t.call('GET', `/spaces/${space.id}/members`, { token: t.token })).body.code).toBe(10201);
    expect((await t.call('GET', `/nodes/${file.id}`, { token: wang })).body.code).toBe(10404);
    const trash = async (token) => (await t.ok('GET', '/trash?page_size=200', { token })).list.map((n) => n.name);
    expect(await trash(t.token)).toContain('产品团队');
    expect(await trash(wang)).not.toContain('产品团队');

    const top = (await t.ok('GET', '/trash?page_size=200', { token: t.token })).list.find((n) => n.name === '产品团队');
    await t.ok('DELETE', `/trash/${top.id}`, { token: t.token });
    expect(await trash(t.token)).not.toContain('产品团队');
  });
});
