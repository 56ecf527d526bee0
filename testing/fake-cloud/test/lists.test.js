// The lists around the files: tags and their items, follows, urges, full-text search, versions
// made by replacing a file, the trash emptied as a task, and invitations announced by a notice.

import { beforeEach, describe, expect, it } from 'vitest';
import { COLLEAGUE_PASSWORD } from '../src/seed.js';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });
let root;
const byName = (name) => root.find((n) => n.name === name);
const as = (token) => ({ token });

beforeEach(async () => {
  root = (await t.ok('GET', '/nodes/0/children', as(t.token))).list;
});

describe('tags', () => {
  it('saves the tags of an item, records their colours and lists the items carrying a tag', async () => {
    const file = byName('季度数据.csv');
    const saved = await t.ok('POST', `/nodes/${file.id}/tags`, { token: t.token, body: { tags: [' 财务 ', '季度'], colors: { 财务: '#34c77b' } } });
    expect(saved.tags).toEqual(['财务', '季度']);
    expect((await t.ok('GET', '/me/tags', as(t.token))).list).toEqual([
      { name: '财务', color: '#34C77B' },
      { name: '季度', color: '#2B6FFF' },
    ]);
    expect((await t.ok('GET', '/me/tag-nodes?tag=财务', as(t.token))).list.map((n) => n.name)).toEqual(['季度数据.csv']);
    // Tags are personal: a colleague sees none of them.
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    expect((await t.ok('GET', '/me/tags', as(lilei))).list).toEqual([]);

    await t.ok('DELETE', `/me/tags?name=${encodeURIComponent('财务')}`, as(t.token));
    expect((await t.ok('GET', `/nodes/${file.id}`, as(t.token))).tags).toEqual(['季度']);
  });

  it.each([
    ['too many', { tags: Array.from({ length: 21 }, (_, i) => `t${i}`) }, '最多 20 个标签'],
    ['too long', { tags: ['字'.repeat(33)] }, '单个标签不超过 32 个字'],
    ['a bad colour', { tags: ['a'], colors: { a: 'red' } }, '标签颜色不正确'],
  ])('refuses %s', async (_name, body, message) => {
    const reply = await t.call('POST', `/nodes/${byName('季度数据.csv').id}/tags`, { token: t.token, body });
    expect(reply.body).toMatchObject({ code: 10401, message });
  });

  it('creating an existing name only changes its colour', async () => {
    await t.ok('POST', '/me/tags', { token: t.token, body: { name: '重要', color: '#F25555' } });
    await t.ok('POST', '/me/tags', { token: t.token, body: { name: '重要', color: '#7C5CFF' } });
    expect((await t.ok('GET', '/me/tags', as(t.token))).list).toEqual([{ name: '重要', color: '#7C5CFF' }]);
  });
});

describe('follows and urges', () => {
  it('lists followed items with the flag on their views', async () => {
    const file = byName('季度数据.csv');
    await t.ok('PUT', `/nodes/${file.id}/follow`, { token: t.token, body: { follow: true } });
    expect((await t.ok('GET', `/nodes/${file.id}`, as(t.token))).followed).toBe(true);
    expect((await t.ok('GET', '/follows', as(t.token))).list.map((n) => n.id)).toEqual([file.id]);
    await t.ok('PUT', `/nodes/${file.id}/follow`, { token: t.token, body: { follow: false } });
    expect((await t.ok('GET', '/follows', as(t.token))).total).toBe(0);
  });

  it('an urge reaches its recipient, who marks it done; the sender closes it', async () => {
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    const lileiId = (await t.ok('GET', '/auth/me', as(lilei))).id;
    const space = (await t.ok('GET', '/spaces', as(t.token))).list.find((s) => s.name === '产品团队');
    await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [lileiId], role: 2 } });
    const file = (await t.ok('GET', `/nodes/${space.root_node_id}/children`, as(t.token))).list[0];
    // Who can still see the file: the space's members other than the asker.
    expect((await t.ok('GET', `/nodes/${file.id}/urge-candidates`, as(t.token))).list).toEqual([{ user_id: lileiId, name: '李雷' }]);
    expect((await t.ok('GET', `/nodes/${byName('季度数据.csv').id}/urge-candidates`, as(t.token))).list).toEqual([]);
    const urge = await t.ok('POST', `/nodes/${file.id}/urges`, { token: t.token, body: { note: '周五前', deadline: null, recipients: [lileiId] } });

    const received = (await t.ok('GET', '/urges?role=received&status=open', as(lilei))).list;
    expect(received).toMatchObject([{ id: urge.id, node_name: file.name, note: '周五前', mine_done: false }]);
    expect((await t.ok('GET', '/notifications?page=1&page_size=20', as(lilei))).list[0]).toMatchObject({ type: 'file.urge', node_id: file.id });
    expect((await t.call('POST', `/urges/${urge.id}/close`, { token: lilei, body: {} })).body.code).toBe(10002);

    await t.ok('POST', `/urges/${urge.id}/done`, { token: lilei, body: {} });
    expect((await t.ok('GET', '/urges?role=sent', as(t.token))).list[0].recipients).toMatchObject([{ name: '李雷', done: true }]);
    await t.ok('POST', `/urges/${urge.id}/close`, { token: t.token, body: {} });
    expect((await t.ok('GET', '/urges?role=sent&status=open', as(t.token))).list).toEqual([]);
  });
});

describe('full-text search', () => {
  it.each([
    ['a line of text', '会议纪要.txt', '本周完成', { kind: 'line', line_start: 1 }],
    ['a sheet row', '季度数据.csv', 'Q2', { kind: 'sheet', sheet: '季度数据', row: 3 }],
    ['a page', '报告.pdf', '第二页', { kind: 'page', page_start: 2, page_end: 2 }],
  ])('finds %s with a snippet and a locator', async (_name, file, q, location) => {
    await t.control('POST', '/files', { email: 'demo@harbex.test', path: '/资料/报告.pdf', content: '封面\f这是第二页的内容' });
    const data = await t.ok('GET', `/search/content?q=${encodeURIComponent(q)}&page=1&page_size=20`, as(t.token));
    const hit = data.list.find((h) => h.node.name === file);
    expect(hit.snippet).toContain(q);
    expect(hit.snippet.length).toBeLessThanOrEqual(120);
    expect(hit.location).toMatchObject(location);
  });

  it('searches only what the user can see', async () => {
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    expect((await t.ok('GET', '/search/content?q=Q2', as(lilei))).total).toBe(0);
  });
});

describe('versions and the trash', () => {
  it('replacing a file with the version flag archives its content', async () => {
    const made = await t.control('POST', '/files', { email: 'demo@harbex.test', path: '/v.txt', content: 'one' });
    await t.control('POST', '/files', { email: 'demo@harbex.test', path: '/v.txt', content: 'two', version: true });
    expect((await t.ok('GET', `/nodes/${made.id}`, as(t.token))).current_ver).toBe(2);
    const versions = (await t.ok('GET', `/nodes/${made.id}/versions?page_size=50`, as(t.token))).list;
    expect(versions).toMatchObject([{ no: 1, size: 3 }]);
  });

  it('emptying answers a running task when it takes a while, and a failed one when it fails', async () => {
    await t.ok('DELETE', `/nodes/${byName('季度数据.csv').id}`, as(t.token));
    await t.control('POST', '/config', { trash_empty_fails: true });
    const failed = await t.ok('POST', '/trash/empty', as(t.token));
    expect(failed.status).toBe('failed');
    expect((await t.ok('GET', '/trash', as(t.token))).total).toBe(1);

    await t.control('POST', '/config', { trash_empty_fails: false, trash_empty_ms: 50 });
    const running = await t.ok('POST', '/trash/empty', as(t.token));
    expect(running.status).toBe('in_progress');
    await expect.poll(async () => (await t.ok('GET', '/tasks?type=trash_empty', as(t.token))).list.find((k) => k.task_id === running.task_id).status).toBe('done');
    expect((await t.ok('GET', '/trash', as(t.token))).total).toBe(0);
  });
});

describe('invitations', () => {
  it('a notification carries the invitation; accepting it joins the organisation', async () => {
    await t.control('POST', '/users', { email: 'solo@harbex.test', password: 'solo2024x', has_org: false });
    const solo = (await t.login('solo@harbex.test', 'solo2024x')).access_token;
    const invite = await t.control('POST', '/invite', { email: 'solo@harbex.test' });
    const note = (await t.ok('GET', '/notifications?page=1&page_size=20', as(solo))).list[0];
    expect(note.invite_id).toBe(invite.id);
    await t.ok('POST', `/auth/invites/${invite.id}/accept`, { token: solo, body: {} });
    expect((await t.ok('GET', '/auth/me', as(solo))).has_org).toBe(true);
    expect((await t.call('POST', `/auth/invites/${invite.id}/reject`, { token: solo, body: {} })).body.code).toBe(10401);
  });
});
