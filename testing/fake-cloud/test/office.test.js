// Office documents against the fake service and its stand-in document server: signed editor
// sessions, the server's signature and address checks, changes saved as a new version through
// the server's callback, the heartbeats, the exclusive lock, documents made from templates, and
// what the server's pages, scripts and workers answer.

import { describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });
const PROXY = '/harbex/api/v1/office-proxy';

async function seedDoc(path = '/报告.docx', content = '第一版') {
  return t.control('POST', '/files', { email: DEMO.email, path, content });
}
const open = (session, token = session.token) => t.call('POST', `${t.cloud.origin}${PROXY}/editor/open`, { token: t.token, body: { config: session.config, token } });

describe('editor sessions', () => {
  it('answers the server on the public origin, a configuration naming the document, and its signature', async () => {
    const { id } = await seedDoc();
    const session = await t.ok('GET', `/office/edit/${id}`, { token: t.token });
    expect(session.document_server).toBe(`${t.cloud.state.publicOrigin}${PROXY}`);
    expect(session.config).toMatchObject({ documentType: 'word', document: { fileType: 'docx', title: '报告.docx', permissions: { edit: true } }, editorConfig: { mode: 'edit' } });
    expect(session.token).toMatch(/^ds\./);
    const preview = await t.ok('GET', `/preview/office/${id}`, { token: t.token });
    expect(preview.config.editorConfig.mode).toBe('view');
    expect((await t.control('GET', '/office')).sessions).toEqual([expect.objectContaining({ node_id: id, alive: true })]);
  });

  it.each([
    ['preview', 'off', `/preview/office`, '管理员未开启在线预览'],
    ['preview', 'missing', `/preview/office`, '当前环境未开启预览转码'],
    ['edit', 'off', `/office/edit`, '管理员未开启在线编辑'],
  ])('with %s %s refuses the session with 11101 and says why', async (feature, value, path, message) => {
    const { id } = await seedDoc();
    await t.control('POST', '/office', { [feature]: value });
    expect((await t.ok('GET', '/auth/me', { token: t.token }))[`office_${feature}`]).toBe(value);
    const reply = await t.call('GET', `${path}/${id}`, { token: t.token });
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([501, 11101, message]);
  });

  it('refuses editing without the edit right', async () => {
    const lilei = (await t.login('lilei@harbex.test', 'team2024')).access_token;
    const spaces = await t.ok('GET', '/spaces', { token: lilei });
    const market = spaces.list.find((s) => s.name === '市场活动');
    const { id } = await t.control('POST', '/files', { email: 'zhaomin@harbex.test', space: '市场活动', path: '/方案.docx', content: 'x' });
    expect(market).toBeTruthy();
    expect((await t.call('GET', `/preview/office/${id}`, { token: lilei })).body.code).toBe(0);
    expect((await t.call('GET', `/office/edit/${id}`, { token: lilei })).body.code).toBe(10002);
  });
});

describe('the document server', () => {
  it('opens the document from the configuration only with the service signature', async () => {
    const { id } = await seedDoc();
    const session = await t.ok('GET', `/office/edit/${id}`, { token: t.token });
    const opened = await open(session);
    expect(opened.body.data).toMatchObject({ title: '报告.docx', text: '第一版', mode: 'edit' });
    const forged = await t.call('POST', `${t.cloud.origin}${PROXY}/editor/open`, { token: t.token, body: { config: { ...session.config, documentType: 'cell' }, token: session.token } });
    expect(forged.body.code).toBe(10002);
    expect((await open(session, 'ds.nope')).body.code).toBe(10002);
  });

  it('keeps changes until a save makes them a new version, announced as node.updated', async () => {
    const { id } = await seedDoc();
    const session = await t.ok('GET', `/office/edit/${id}`, { token: t.token });
    const { key } = (await open(session)).body.data;
    await t.ok('POST', `${t.cloud.origin}${PROXY}/editor/changes`, { token: t.token, body: { key, token: session.token, text: '第二版' } });
    const before = (await t.ok('GET', '/events/wait?after=0', { token: t.token })).next;
    expect(await t.ok('POST', `/office/edit/${id}/save`, { token: t.token })).toEqual({ saved: true });
    const node = await t.ok('GET', `/nodes/${id}`, { token: t.token });
    expect(node.current_ver).toBe(2);
    const content = await t.call('GET', `/__fake/content/${id}`);
    expect(content.text).toBe('第二版');
    expect((await t.ok('GET', `/events/wait?after=${before}`, { token: t.token })).events).toEqual([expect.objectContaining({ event: 'node.updated', data: expect.objectContaining({ node_id: id }) })]);
    // Nothing changed since: the save succeeds and stores nothing.
    expect(await t.ok('POST', `/office/edit/${id}/save`, { token: t.token })).toEqual({ saved: false });
    expect((await t.ok('GET', `/nodes/${id}`, { token: t.token })).current_ver).toBe(2);
    expect((await t.control('GET', '/office')).saves).toHaveLength(2);
  });

  it('takes no changes from a read-only session', async () => {
    const { id } = await seedDoc();
    const session = await t.ok('GET', `/preview/office/${id}`, { token: t.token });
    const { key, mode } = (await open(session)).body.data;
    expect(mode).toBe('view');
    const refused = await t.call('POST', `${t.cloud.origin}${PROXY}/editor/changes`, { token: t.token, body: { key, token: session.token, text: 'x' } });
    expect(refused.body.code).toBe(10002);
  });

  it('serves its script, its editor page and a worker that may claim the whole site', async () => {
    const script = await t.call('GET', `${t.cloud.origin}${PROXY}/web-apps/apps/api/documents/api.js`, { token: t.token });
    expect(script.headers.get('content-type')).toMatch(/javascript/);
    expect(script.text).toContain('DocsAPI');
    const page = await t.call('GET', `${t.cloud.origin}${PROXY}/web-apps/apps/documenteditor/main/index.html`, { token: t.token });
    expect(page.text).toContain('id="header-logo"');
    const worker = await t.call('GET', `${t.cloud.origin}${PROXY}/web-apps/apps/documenteditor/main/document_editor_service_worker.js`, { token: t.token });
    expect(worker.headers.get('service-worker-allowed')).toBe('/');
    expect((await t.call('GET', `${t.cloud.origin}${PROXY}/web-apps/apps/api/documents/api.js`)).status).toBe(401);
  });

  it('redirects its preload to the absolute proxy address on the public origin', async () => {
    const reply = await t.call('GET', `${t.cloud.origin}${PROXY}/web-apps/apps/api/documents/preload?v=1`, { token: t.token });
    expect(reply.status).toBe(302);
    expect(reply.headers.get('location')).toBe(`${t.cloud.state.publicOrigin}${PROXY}/web-apps/apps/documenteditor/main/index.html?v=1`);
  });
});

describe('heartbeats and the exclusive lock', () => {
  it('extends an open session on each heartbeat; without one for 3 minutes it is no longer alive', async () => {
    const { id } = await seedDoc();
    await t.ok('GET', `/office/edit/${id}`, { token: t.token });
    await t.control('POST', '/clock', { advance_ms: 2 * 60 * 1000 });
    expect(await t.ok('POST', `/preview/office/${id}/heartbeat`, { token: t.token })).toEqual({ ok: true });
    await t.control('POST', '/clock', { advance_ms: 2 * 60 * 1000 });
    expect((await t.control('GET', '/office')).sessions[0].alive).toBe(true);
    await t.control('POST', '/clock', { advance_ms: 60 * 1000 });
    const view = await t.control('GET', '/office');
    expect(view.sessions[0].alive).toBe(false);
    expect(view.heartbeats).toEqual([expect.objectContaining({ node_id: id })]);
  });

  it('holds an exclusive file for its editor while the lock heartbeats go on', async () => {
    const { id } = await seedDoc();
    expect(await t.control('POST', '/edit-mode', { id, mode: 'exclusive' })).toEqual({ id, edit_mode: 'exclusive' });
    expect((await t.ok('GET', `/nodes/${id}`, { token: t.token })).edit_mode).toBe('exclusive');
    await t.ok('GET', `/office/edit/${id}`, { token: t.token });
    expect(await t.ok('POST', `/nodes/${id}/lock/heartbeat`, { token: t.token, body: {} })).toBeNull();
    expect((await t.control('GET', '/office')).lock_beats).toEqual([expect.objectContaining({ node_id: id })]);
  });
});

describe('new documents', () => {
  it.each([
    [{ kind: 'word', template: 'weekly', name: '周报' }, '周报.docx', '周报\n本周工作：'],
    [{ kind: 'cell', template: 'blank', name: '账目.xlsx' }, '账目.xlsx', ''],
    [{ kind: 'slide', template: 'blank', name: '发布会' }, '发布会.pptx', ''],
  ])('creates %o as %s from its template', async (body, name, start) => {
    const node = await t.ok('POST', '/nodes/office', { token: t.token, body: { parent_id: '0', ...body } });
    expect(node).toMatchObject({ name, node_type: 2, parent_id: '0', current_ver: 1 });
    expect((await t.call('GET', `/__fake/content/${node.id}`)).text.startsWith(start)).toBe(true);
  });

  it('gives a taken name a free one, and refuses unknown kinds, templates and empty names', async () => {
    await t.ok('POST', '/nodes/office', { token: t.token, body: { parent_id: '0', name: '未命名表格', kind: 'cell', template: 'blank' } });
    const again = await t.ok('POST', '/nodes/office', { token: t.token, body: { parent_id: '0', name: '未命名表格', kind: 'cell', template: 'blank' } });
    expect(again.name).toBe('未命名表格(1).xlsx');
    for (const body of [{ kind: 'pdf', template: 'blank', name: 'a' }, { kind: 'cell', template: 'weekly', name: 'a' }, { kind: 'word', template: 'blank', name: ' ' }]) {
      expect((await t.call('POST', '/nodes/office', { token: t.token, body: { parent_id: '0', ...body } })).body.code).toBe(10401);
    }
  });
});
