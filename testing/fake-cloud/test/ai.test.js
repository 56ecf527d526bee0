// The assistant: who may ask, answers built from the files the asker may read within the asked
// scopes, the no-basis answer, conversations and turns, and the test controls that hold answers.

import { beforeEach, describe, expect, it } from 'vitest';
import { COLLEAGUE_PASSWORD } from '../src/seed.js';
import { NO_GROUNDS_ANSWER } from '../src/routes/ai.js';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });
const ask = (body, token = t.token) => t.call('POST', '/ai/conversations', { token, body });

beforeEach(async () => {
  await t.control('PATCH', '/users', { email: DEMO.email, ai_qa: 'enabled' });
});

describe('asking', () => {
  it('refuses users without the assistant', async () => {
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    expect((await t.call('GET', '/ai/models', { token: lilei })).body.code).toBe(10002);
    expect((await ask({ question: '会议纪要', scope: 'all' }, lilei)).body.code).toBe(10002);
  });

  it('answers from readable files in the asked scopes, citing each with a numbered marker', async () => {
    await t.control('POST', '/files', { email: DEMO.email, path: '制度/考勤制度.md', content: '# 考勤\n\n考勤制度：上班时间为九点，打卡在前台。\n' });
    const turn = (await ask({ question: '公司考勤制度是什么？', scope: 'all' })).body.data;
    const [question, answer] = turn.messages;
    expect(question).toMatchObject({ role: 'user', content: '公司考勤制度是什么？' });
    expect(answer).toMatchObject({ role: 'assistant', grounded: true });
    expect(answer.citations.map((c) => [c.name, c.locator_text, c.source])).toEqual([['考勤制度.md', '第3行', 'personal']]);
    expect(answer.content).toContain('[1]');
    expect(turn.conversation.title).toBe('公司考勤制度是什么？');

    // The same question in the team spaces alone finds nothing of the personal drive.
    const elsewhere = (await ask({ question: '公司考勤制度是什么？', scope: 'public' })).body.data.messages[1];
    expect(elsewhere).toMatchObject({ content: NO_GROUNDS_ANSWER, grounded: false, citations: [] });
  });

  it.each([
    ['an unknown scope', { question: '会议', scope: 'mine' }],
    ['a repeated scope', { question: '会议', scope: 'public,public' }],
    ['a blank question', { question: '  ', scope: 'all' }],
    ['an unknown model', { question: '会议', scope: 'all', model_id: 'nope' }],
  ])('refuses %s', async (_, body) => {
    expect((await ask(body)).body.code).toBe(10401);
  });
});

describe('conversations', () => {
  it('lists the newest first, adds turns, deletes a turn with its answer and a whole conversation', async () => {
    const first = (await ask({ question: '会议纪要说了什么', scope: 'all' })).body.data.conversation;
    const second = (await ask({ question: '项目计划有哪些', scope: 'personal,public' })).body.data.conversation;
    expect((await t.ok('GET', '/ai/conversations?page=1&page_size=20', { token: t.token })).list.map((c) => c.id)).toEqual([second.id, first.id]);

    const more = await t.ok('POST', `/ai/conversations/${first.id}/messages`, { token: t.token, body: { question: '需求说明呢', scope: 'all' } });
    expect((await t.ok('GET', '/ai/conversations', { token: t.token })).list[0].id).toBe(first.id);
    const whole = await t.ok('GET', `/ai/conversations/${first.id}`, { token: t.token });
    expect(whole.messages.map((m) => m.role)).toEqual(['user', 'assistant', 'user', 'assistant']);

    await t.ok('DELETE', `/ai/conversations/${first.id}/messages/${more.messages[0].id}`, { token: t.token });
    expect((await t.ok('GET', `/ai/conversations/${first.id}`, { token: t.token })).messages).toHaveLength(2);

    await t.ok('DELETE', `/ai/conversations/${second.id}`, { token: t.token });
    expect((await t.call('GET', `/ai/conversations/${second.id}`, { token: t.token })).body.code).toBe(10404);
  });

  it('keeps conversations to their owner', async () => {
    const mine = (await ask({ question: '会议', scope: 'all' })).body.data.conversation;
    await t.control('PATCH', '/users', { email: 'lilei@harbex.test', ai_qa: 'enabled' });
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    expect((await t.call('GET', `/ai/conversations/${mine.id}`, { token: lilei })).body.code).toBe(10404);
    expect((await t.ok('GET', '/ai/conversations', { token: lilei })).list).toEqual([]);
  });

  it('holds answers until released', async () => {
    await t.control('POST', '/ai', { hold: true });
    const pending = ask({ question: '会议纪要', scope: 'all' });
    await expect.poll(async () => (await t.control('GET', '/ai')).held).toBe(1);
    expect((await t.ok('GET', '/ai/conversations', { token: t.token })).list).toEqual([]);
    expect((await t.control('POST', '/ai/release')).released).toBe(1);
    expect((await pending).body.data.messages[1].citations[0].name).toBe('会议纪要.txt');
  });
});

describe('test controls', () => {
  it('answers with a fixed answer until cleared, and hides models when asked', async () => {
    await t.control('POST', '/ai', { answer: { content: '固定的回答 [1]', citations: [{ node_id: '9', name: 'x.md' }] }, models: [] });
    expect((await t.ok('GET', '/ai/models', { token: t.token })).list).toEqual([]);
    const fixed = (await ask({ question: '随便问', scope: 'all' })).body.data.messages[1];
    expect(fixed).toMatchObject({ content: '固定的回答 [1]', grounded: true, citations: [{ node_id: '9', name: 'x.md' }] });
    await t.control('POST', '/ai', { answer: null });
    expect((await ask({ question: '随便问', scope: 'all' })).body.data.messages[1].content).toBe(NO_GROUNDS_ANSWER);
  });
});

describe('switches and grants', () => {
  it('reports the switches a test sets, and a granted node carries the granted bits', async () => {
    const policy = { enabled: true, parts: [{ key: 'name', text: '演示用户' }, { key: 'time' }] };
    await t.control('PATCH', '/users', { email: DEMO.email, screen_watermark: policy, office_preview: 'enabled', file_watermark: true });
    expect(await t.ok('GET', '/auth/me', { token: t.token })).toMatchObject({ screen_watermark: policy, office_preview: 'enabled', file_watermark: true, ai_qa: 'enabled' });

    const file = (await t.control('GET', `/tree?email=${encodeURIComponent(DEMO.email)}`)).list.find((n) => n.path === '/欢迎使用汀岚云盘.txt');
    const lilei = (await t.login('lilei@harbex.test', COLLEAGUE_PASSWORD)).access_token;
    expect((await t.call('GET', `/nodes/${file.id}`, { token: lilei })).body.code).toBe(10404);
    await t.control('POST', '/grant', { email: 'lilei@harbex.test', node_id: file.id, perm: 1 });
    expect((await t.ok('GET', `/nodes/${file.id}`, { token: lilei })).perm).toBe(1);
    expect((await t.call('POST', `/nodes/${file.id}/comments`, { token: lilei, body: { content: '看过了' } })).body.code).toBe(10002);
  });
});
