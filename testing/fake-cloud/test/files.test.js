// What the web client does with files and folders: create, move, copy, star, search, trash and
// restore, batch operations, team spaces, archive packs and the task list.

import { describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const names = async (id) => (await t.ok('GET', `/nodes/${id}/children?page_size=200`, { token: t.token })).list.map((n) => n.name).sort();
const byName = async (id, name) => (await t.ok('GET', `/nodes/${id}/children?page_size=200`, { token: t.token })).list.find((n) => n.name === name);
const mkdir = (parent, name) => t.ok('POST', '/nodes', { token: t.token, body: { parent_id: parent, name } });

describe('folders', () => {
  it('creates folders, refusing a taken name with 10510', async () => {
    const a = await mkdir('0', 'a');
    const b = await mkdir(a.id, 'b');
    expect(b).toMatchObject({ parent_id: a.id, node_type: 1, perm: 31 });
    const clash = await t.call('POST', '/nodes', { token: t.token, body: { parent_id: '0', name: 'a' } });
    expect([clash.status, clash.body.code, clash.body.message]).toEqual([409, 10510, '名称冲突']);
    expect(await t.ok('GET', `/nodes/${b.id}/ancestors`, { token: t.token })).toEqual({ list: [{ id: a.id, name: 'a' }] });
    const hits = await t.ok('POST', '/nodes/conflicts', { token: t.token, body: { parent_id: '0', names: ['a', ' 文档 ', 'none'] } });
    expect(hits.list.map((h) => h.name).sort()).toEqual(['a', '文档']);
  });

  it('moves a folder, never into itself or below itself', async () => {
    const a = await mkdir('0', 'a');
    const b = await mkdir(a.id, 'b');
    expect((await t.call('POST', `/nodes/${a.id}/move`, { token: t.token, body: { target_parent_id: b.id } })).body.code).toBe(10511);
    expect((await t.call('POST', `/nodes/${a.id}/move`, { token: t.token, body: { target_parent_id: a.id } })).body.code).toBe(10511);
    const docs = await byName('0', '文档');
    expect(await t.ok('POST', `/nodes/${a.id}/move`, { token: t.token, body: { target_parent_id: docs.id } })).toMatchObject({ parent_id: docs.id });
    expect(await names(docs.id)).toEqual(['a', '会议纪要.txt', '项目计划.md'].sort());
    await mkdir('0', 'a');
    expect((await t.call('POST', `/nodes/${a.id}/move`, { token: t.token, body: { target_parent_id: '0' } })).body.code).toBe(10510);
  });

  it('copies a folder with its contents under a free name, as a finished task', async () => {
    const docs = await byName('0', '文档');
    const task = await t.ok('POST', `/nodes/${docs.id}/copy`, { token: t.token, body: { target_parent_id: '0' } });
    expect(task).toMatchObject({ type: 'copy', status: 'done' });
    const copy = await byName('0', '文档(1)');
    expect(await names(copy.id)).toEqual(await names(docs.id));
    const file = await byName('0', '季度数据.csv');
    await t.ok('POST', `/nodes/${file.id}/copy`, { token: t.token, body: { target_parent_id: '0' } });
    expect(await byName('0', '季度数据(1).csv')).toMatchObject({ md5: file.md5, size: file.size });
    expect((await t.ok('GET', '/tasks', { token: t.token })).list.map((x) => x.type)).toEqual(['copy', 'copy']);
  });

  it('stars and unstars, and lists the starred nodes', async () => {
    const file = await byName('0', '季度数据.csv');
    await t.ok('POST', `/nodes/${file.id}/star`, { token: t.token, body: { starred: true } });
    expect((await t.ok('GET', '/starred', { token: t.token })).list.map((n) => n.id)).toEqual([file.id]);
    expect(await t.ok('GET', `/nodes/${file.id}`, { token: t.token })).toMatchObject({ starred: true });
    await t.ok('POST', `/nodes/${file.id}/star`, { token: t.token, body: { starred: false } });
    expect((await t.ok('GET', '/starred', { token: t.token })).total).toBe(0);
    expect((await t.call('POST', `/nodes/${file.id}/star`, { token: t.token, body: {} })).body.code).toBe(10401);
  });

  it('pages and sorts a listing, filtering by type', async () => {
    const sorted = await t.ok('GET', '/nodes/0/children?sort=size&order=desc&node_type=2', { token: t.token });
    expect(sorted.list.map((n) => n.size)).toEqual([...sorted.list.map((n) => n.size)].sort((a, b) => b - a));
    expect(sorted.list.every((n) => n.node_type === 2)).toBe(true);
    const first = await t.ok('GET', '/nodes/0/children?page=1&page_size=2', { token: t.token });
    const second = await t.ok('GET', '/nodes/0/children?page=2&page_size=2', { token: t.token });
    expect(first).toMatchObject({ has_more: true, total: 5 });
    expect(first.list.map((n) => n.id)).not.toContain(second.list[0].id);
    expect((await t.call('GET', '/nodes/0/children?sort=colour', { token: t.token })).body.code).toBe(10401);
  });
});

describe('trash', () => {
  it('restores a trashed folder with its contents, renaming when the name was taken meanwhile', async () => {
    const docs = await byName('0', '文档');
    await t.ok('DELETE', `/nodes/${docs.id}`, { token: t.token });
    await mkdir('0', '文档');
    await t.ok('POST', `/nodes/${docs.id}/restore`, { token: t.token, body: {} });
    expect(await names('0')).toContain('文档(1)');
    expect(await names(docs.id)).toEqual(['会议纪要.txt', '项目计划.md'].sort());
    expect((await t.ok('GET', '/trash', { token: t.token })).total).toBe(0);
  });

  it('purges for good: a second purge and a restore answer 10404', async () => {
    const file = await byName('0', '季度数据.csv');
    await t.ok('DELETE', `/nodes/${file.id}`, { token: t.token });
    await t.ok('DELETE', `/trash/${file.id}`, { token: t.token });
    expect((await t.call('DELETE', `/trash/${file.id}`, { token: t.token })).body.code).toBe(10404);
    expect((await t.call('POST', `/nodes/${file.id}/restore`, { token: t.token, body: {} })).body.code).toBe(10404);
  });

  it('runs a batch all or nothing', async () => {
    const file = await byName('0', '季度数据.csv');
    const refused = await t.call('POST', '/nodes/batch', { token: t.token, body: { op: 'delete', node_ids: [file.id, '0'] } });
    expect(refused.body.code).toBe(10404);
    expect(await byName('0', '季度数据.csv')).toBeTruthy();
    const docs = await byName('0', '文档');
    const task = await t.ok('POST', '/nodes/batch', { token: t.token, body: { op: 'move', node_ids: [file.id], target_parent_id: docs.id } });
    expect(task).toMatchObject({ type: 'batch', status: 'done', total: 1 });
    expect(await names(docs.id)).toContain('季度数据.csv');
    const emptied = await t.call('POST', '/trash/empty', { token: t.token });
    expect([emptied.status, emptied.body.data.type]).toEqual([202, 'trash_empty']);
  });
});

describe('search', () => {
  it('finds names by substring across the drive and team spaces, with escaped highlights', async () => {
    await mkdir('0', '<i>计划 & 1');
    const found = await t.ok('GET', `/search/files?q=${encodeURIComponent('计划')}`, { token: t.token });
    expect(found.list.map((n) => n.name).sort()).toEqual(['<i>计划 & 1', '项目计划.md'].sort());
    expect(found.list.find((n) => n.name.startsWith('<')).highlight).toBe('&lt;i&gt;<em>计划</em> &amp; 1');
    const team = await t.ok('GET', `/search/files?q=${encodeURIComponent('需求')}`, { token: t.token });
    expect(team.list.map((n) => n.name)).toEqual(['需求说明.md']);
    expect((await t.ok('GET', `/search/files?q=${encodeURIComponent('需求')}&scope=my`, { token: t.token })).list).toEqual([]);
    expect((await t.call('GET', '/search/files?q=', { token: t.token })).body.code).toBe(10401);
    expect((await t.call('GET', `/search/files?q=${'x'.repeat(129)}`, { token: t.token })).body.code).toBe(10401);
  });
});

describe('team spaces', () => {
  it('lists the spaces of a member, whose root folder lists through the node routes', async () => {
    const { list } = await t.ok('GET', '/spaces', { token: t.token });
    expect(list).toEqual([expect.objectContaining({ name: '产品团队', my_role: 1, member_count: 1 }), expect.objectContaining({ name: '市场活动', my_role: 2 })]);
    expect(await names(list[0].root_node_id)).toEqual(['需求说明.md']);
    await t.control('POST', '/users', { email: 'guest@harbex.test', password: 'guest1234' });
    const guest = await t.login('guest@harbex.test', 'guest1234');
    expect((await t.call('GET', `/nodes/${list[0].root_node_id}/children`, { token: guest.access_token })).body.code).toBe(10404);
    const guestId = (await t.ok('GET', '/auth/me', { token: guest.access_token })).id;
    await t.ok('POST', `/spaces/${list[0].id}/members`, { token: t.token, body: { user_ids: [guestId], role: 3 } });
    const seen = await t.ok('GET', `/nodes/${list[0].root_node_id}/children`, { token: guest.access_token });
    expect(seen.list[0]).toMatchObject({ name: '需求说明.md', perm: 5 });
    const made = await t.call('POST', '/nodes', { token: guest.access_token, body: { parent_id: list[0].root_node_id, name: 'x' } });
    expect(made.body.code).toBe(10002);
  });
});

describe('preview', () => {
  it('signs an inline address for a file, and opens no document server for a file that is not an office document', async () => {
    const file = await byName('0', '季度数据.csv');
    const { url } = await t.ok('GET', `/preview/url/${file.id}`, { token: t.token });
    const shown = await t.call('GET', url);
    expect(shown.headers.get('content-disposition')).toMatch(/^inline;/);
    expect(shown.text).toContain('季度,收入');
    const office = await t.call('GET', `/preview/office/${file.id}`, { token: t.token });
    expect([office.status, office.body.code]).toEqual([400, 10401]);
  });
});

describe('preview storage types', () => {
  it.each([
    ['page.html', '', 'text/plain; charset=utf-8', null],
    ['page.html', '&html=1', 'text/html; charset=utf-8', 'sandbox'],
    ['clip.wav', '', 'audio/wav', null],
    ['clip.mp3', '&html=1', 'audio/mpeg', null],
    ['movie.mp4', '', 'video/mp4', null],
    ['movie.webm', '', 'video/webm', null],
    ['paper.pdf', '', 'application/pdf', null],
  ])('%s%s is served as %s, never sniffed', async (name, query, type, policy) => {
    await t.control('POST', '/files', { email: DEMO.email, path: `/preview/${name}`, content: '<script>1</script>' });
    const folder = await byName('0', 'preview');
    const file = (await t.ok('GET', `/nodes/${folder.id}/children`, { token: t.token })).list.find((n) => n.name === name);
    const { url } = await t.ok('GET', `/preview/url/${file.id}`, { token: t.token });
    const shown = await t.call('GET', `${url}${query}`);
    expect(shown.status).toBe(200);
    expect(shown.headers.get('content-type')).toBe(type);
    expect(shown.headers.get('content-security-policy')).toBe(policy);
    expect(shown.headers.get('x-content-type-options')).toBe('nosniff');
  });

  it('a download address never serves a page, html=1 or not', async () => {
    await t.control('POST', '/files', { email: DEMO.email, path: '/page.html', content: '<p>x</p>' });
    const file = await byName('0', 'page.html');
    const { url } = await t.ok('GET', `/download/${file.id}?url=1`, { token: t.token });
    const got = await t.call('GET', `${url}&html=1`);
    expect([got.status, got.headers.get('content-type')]).toEqual([200, 'text/plain; charset=utf-8']);
  });
});

describe('archive packs', () => {
  it('packs a folder: accepted in progress, done at the first poll with a signed zip', async () => {
    const docs = await byName('0', '文档');
    const accepted = await t.call('POST', '/download/pack', { token: t.token, body: { node_ids: [docs.id] } });
    expect(accepted.status).toBe(202);
    expect(accepted.body.data).toMatchObject({ type: 'pack', status: 'in_progress', total: 2 });
    const done = await t.ok('GET', `/download/pack/${accepted.body.data.task_id}`, { token: t.token });
    expect(done).toMatchObject({ status: 'done', name: '文档.zip', processed: 2 });
    const zip = await t.call('GET', done.url);
    expect(zip.buffer.subarray(0, 4).toString('hex')).toBe('504b0304');
    expect(zip.buffer.includes(Buffer.from('文档/项目计划.md'))).toBe(true);
    const { list } = await t.ok('GET', '/tasks', { token: t.token });
    expect(list[0]).toMatchObject({ task_id: accepted.body.data.task_id, status: 'done' });
    expect(await t.ok('DELETE', `/tasks/${list[0].task_id}`, { token: t.token })).toEqual({ deleted: true });
  });
});
