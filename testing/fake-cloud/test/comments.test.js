// Comments on a team-space file: two-level threads, who may comment and delete, the limits, and
// the notifications that mentions, replies and comments on someone's file bring.

import { beforeEach, describe, expect, it } from 'vitest';
import { COLLEAGUE_PASSWORD } from '../src/seed.js';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });
const who = {};
let fileId;

// 产品团队 (administered by the demo account) gets 李雷 as an editor, who may comment, and 韩梅梅
// as a viewer, who may only read.
beforeEach(async () => {
  const space = (await t.ok('GET', '/spaces', { token: t.token })).list.find((s) => s.name === '产品团队');
  for (const [key, email] of [
    ['lilei', 'lilei@harbex.test'],
    ['han', 'hanmeimei@harbex.test'],
    ['wang', 'wangqiang@harbex.test'],
  ]) {
    const token = (await t.login(email, COLLEAGUE_PASSWORD)).access_token;
    who[key] = { token, id: (await t.ok('GET', '/auth/me', { token })).id };
  }
  who.demo = { token: t.token, id: (await t.ok('GET', '/auth/me', { token: t.token })).id };
  await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [who.lilei.id], role: 2 } });
  await t.ok('POST', `/spaces/${space.id}/members`, { token: t.token, body: { user_ids: [who.han.id], role: 3 } });
  fileId = (await t.ok('GET', `/nodes/${space.root_node_id}/children`, { token: t.token })).list.find((n) => n.name === '需求说明.md').id;
});

const post = (as, body) => t.call('POST', `/nodes/${fileId}/comments`, { token: who[as].token, body });
const comment = async (as, body) => {
  const reply = await post(as, body);
  if (reply.body.code !== 0) throw new Error(reply.text);
  return reply.body.data;
};
const thread = (as = 'demo', query = '') => t.ok('GET', `/nodes/${fileId}/comments${query}`, { token: who[as].token });
const notes = async (as) => (await t.ok('GET', '/notifications?page=1&page_size=50', { token: who[as].token })).list.filter((n) => n.type === 'comment.mention');

describe('threads', () => {
  it('keeps two levels: top comments newest first, replies oldest first naming whom a reply answers', async () => {
    const first = await comment('lilei', { content: '第一条' });
    const second = await comment('demo', { content: '第二条' });
    const answer = await comment('demo', { content: '回第一条', parent_id: first.id });
    const nested = await comment('lilei', { content: '回你的回复', parent_id: answer.id });
    expect(nested).toMatchObject({ parent_id: answer.id, reply_to_name: '演示用户', replies: [] });

    const list = await thread('han');
    expect([list.total, list.has_more]).toEqual([2, false]);
    expect(list.list.map((c) => c.id)).toEqual([second.id, first.id]);
    expect(list.list[1].replies.map((r) => [r.content, r.author_name, r.reply_to_name])).toEqual([
      ['回第一条', '演示用户', ''],
      ['回你的回复', '李雷', '演示用户'],
    ]);
    expect(list.list[0]).toMatchObject({ node_id: fileId, parent_id: null, author_id: who.demo.id, author_name: '演示用户', mentions: [], replies: [] });
  });

  it('pages the top comments', async () => {
    for (let i = 0; i < 25; i += 1) await comment('demo', { content: `第 ${i} 条` });
    const one = await thread('demo', '?page=1&page_size=20');
    const two = await thread('demo', '?page=2&page_size=20');
    expect([one.list.length, one.total, one.has_more, one.list[0].content]).toEqual([20, 25, true, '第 24 条']);
    expect([two.list.length, two.has_more, two.list[4].content]).toEqual([5, false, '第 0 条']);
  });
});

describe('rights', () => {
  it('lets only people with the comment right write, and keeps strangers out', async () => {
    const refused = await post('han', { content: '我只能看' });
    expect([refused.status, refused.body.code]).toEqual([403, 10002]);
    expect((await thread('han')).list).toEqual([]);
    const stranger = await t.call('GET', `/nodes/${fileId}/comments`, { token: who.wang.token });
    expect(stranger.body.code).toBe(10404);
    expect((await t.call('GET', `/nodes/${fileId}/comments`)).status).toBe(401);
  });

  it('deletes for the author and for managers only, softly', async () => {
    const top = await comment('lilei', { content: '顶层' });
    const reply = await comment('demo', { content: '回复', parent_id: top.id });
    const answer = await comment('lilei', { content: '回回复', parent_id: reply.id });
    const mine = await comment('lilei', { content: '我的' });

    expect((await t.call('DELETE', `/comments/${top.id}`, { token: who.han.token })).body.code).toBe(10002);
    expect((await t.call('DELETE', `/comments/${reply.id}`, { token: who.lilei.token })).body.code).toBe(10002);
    await t.ok('DELETE', `/comments/${reply.id}`, { token: who.demo.token });
    const after = await thread();
    expect(after.list.find((c) => c.id === top.id).replies.map((r) => [r.id, r.reply_to_name])).toEqual([[answer.id, '演示用户']]);
    expect((await post('lilei', { content: '回已删', parent_id: reply.id })).body.code).toBe(10404);
    expect((await t.call('DELETE', `/comments/${reply.id}`, { token: who.demo.token })).body.code).toBe(10404);

    await t.ok('DELETE', `/comments/${mine.id}`, { token: who.lilei.token });
    await t.ok('DELETE', `/comments/${top.id}`, { token: who.demo.token });
    expect(await thread()).toMatchObject({ list: [], total: 0 });
    expect((await post('demo', { content: '回已删的楼', parent_id: answer.id })).body.code).toBe(10404);
  });
});

describe('limits', () => {
  it.each([
    ['blank content', { content: '  \n ' }, '请输入评论内容'],
    ['2001 characters', { content: 'x'.repeat(2001) }, '评论不超过 2000 字'],
    ['21 mentioned people', { content: 'hi', mentions: Array.from({ length: 21 }, (_, i) => String(i + 1)) }, '提及的人数过多'],
    ['an unknown person', { content: 'hi', mentions: ['999'] }, '找不到提及的成员'],
  ])('refuses %s', async (_name, body, message) => {
    const reply = await post('demo', body);
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([400, 10401, message]);
  });

  it('refuses, by name, a mention of someone who cannot open the file, and stores nothing', async () => {
    const reply = await post('demo', { content: '@王强 @李雷 请看', mentions: [who.wang.id, who.lilei.id] });
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([400, 10401, '「王强」没有这份文件的权限，@ 了也打不开']);
    expect(await thread()).toMatchObject({ total: 0 });
  });

  it('counts characters as code points and a repeated mention once', async () => {
    const made = await comment('demo', { content: '😀'.repeat(2000), mentions: Array(25).fill(who.lilei.id) });
    expect(made.mentions).toEqual([who.lilei.id]);
  });
});

describe('notifications', () => {
  it('tells the mentioned, the author replied to and the file owner, once each and never the writer', async () => {
    const top = await comment('lilei', { content: '@韩梅梅 @演示用户 请看', mentions: [who.han.id, who.demo.id] });
    expect(top.mentioned).toEqual([
      { id: who.han.id, name: '韩梅梅' },
      { id: who.demo.id, name: '演示用户' },
    ]);
    const [han] = await notes('han');
    expect(han).toMatchObject({ node_id: fileId, comment_id: top.id, read: false, title: '李雷 在「需求说明.md」的评论中提到了你' });
    expect((await notes('demo')).map((n) => n.title)).toEqual(['李雷 在「需求说明.md」的评论中提到了你']);
    expect(await notes('lilei')).toEqual([]);

    const reply = await comment('demo', { content: '收到', parent_id: top.id });
    expect((await notes('lilei')).map((n) => [n.title, n.comment_id])).toEqual([['演示用户 回复了你在「需求说明.md」的评论', reply.id]]);
    await comment('lilei', { content: '补充' });
    expect((await notes('demo'))[0].title).toBe('李雷 评论了「需求说明.md」');
  });

  it('records the notice as read for someone who switched comment notices off', async () => {
    await t.ok('PATCH', '/me/preferences', { token: who.han.token, body: { notify_comment: false } });
    await comment('lilei', { content: '@韩梅梅', mentions: [who.han.id] });
    expect((await notes('han')).map((n) => n.read)).toEqual([true]);
  });
});
