// The realtime channel (WebSocket and long poll) and sharing: links with a password, the
// anonymous share page, internal shares reaching the recipient's inbox and notifications.

import WebSocket from 'ws';
import { afterEach, describe, expect, it } from 'vitest';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });
const sockets = [];
afterEach(() => sockets.splice(0).forEach((ws) => ws.terminate()));

const wsUrl = () => `${t.cloud.origin.replace('http', 'ws')}/harbex/api/v1/ws`;

// Opens a socket and collects its messages; resolves once it is open, or with the refused status.
function connect(options = {}, url = wsUrl()) {
  const ws = new WebSocket(url, options);
  const messages = [];
  const waiters = [];
  ws.on('message', (data) => {
    messages.push(JSON.parse(String(data)));
    waiters.splice(0).forEach((wake) => wake());
  });
  const next = async (predicate) => {
    for (;;) {
      const found = messages.find(predicate);
      if (found) return found;
      await new Promise((resolve) => waiters.push(resolve));
    }
  };
  return new Promise((resolve) => {
    ws.once('open', () => {
      sockets.push(ws);
      resolve({ ws, messages, next });
    });
    ws.once('unexpected-response', (_req, res) => resolve({ refused: res.statusCode }));
  });
}

const closed = (ws) => new Promise((resolve) => ws.once('close', (code) => resolve(code)));

describe('WebSocket', () => {
  it('delivers node events in one sequence per user across connections, and answers pings', async () => {
    const first = await connect({ headers: { authorization: `Bearer ${t.token}` } });
    await t.ok('POST', '/nodes', { token: t.token, body: { parent_id: '0', name: 'a' } });
    const created = await first.next((m) => m.event === 'node.created');
    expect(created).toMatchObject({ type: 'event', seq: 1, data: { parent_id: '0', name: 'a', node_type: 1 } });
    first.ws.send(JSON.stringify({ type: 'ping', event: '', data: {}, seq: 0 }));
    expect(await first.next((m) => m.type === 'pong')).toEqual({ type: 'pong', event: '', data: {}, seq: 0 });

    const dropped = closed(first.ws);
    await t.ok('POST', '/__fake/ws/drop');
    expect(await dropped).toBe(1006);
    const second = await connect({ headers: { cookie: `harbex_at=${t.token}` } });
    await t.ok('DELETE', `/nodes/${created.data.node_id}`, { token: t.token });
    expect(await second.next((m) => m.event === 'node.deleted')).toMatchObject({ seq: 2, data: { node_id: created.data.node_id } });
  });

  it('refuses a handshake without a session, and while realtime is switched off', async () => {
    expect(await connect()).toEqual({ refused: 401 });
    expect(await connect({}, `${wsUrl()}?token=at_forged`)).toEqual({ refused: 401 });
    expect((await connect({}, `${wsUrl()}?token=${t.token}`)).ws).toBeTruthy();
    await t.control('POST', '/config', { realtime: false });
    expect(await connect({ headers: { authorization: `Bearer ${t.token}` } })).toEqual({ refused: 501 });
  });

  it('pushes custom events from the control API', async () => {
    const socket = await connect({ headers: { authorization: `Bearer ${t.token}` } });
    await t.control('POST', '/event', { email: 'demo@harbex.test', event: 'session.revoked', data: { reason: 'device_revoked' } });
    expect(await socket.next((m) => m.event === 'session.revoked')).toMatchObject({ data: { reason: 'device_revoked' } });
  });
});

describe('long poll', () => {
  it('answers buffered events after the cursor at once, and otherwise waits for the next one', async () => {
    await t.ok('POST', '/nodes', { token: t.token, body: { parent_id: '0', name: 'a' } });
    const buffered = await t.ok('GET', '/events/wait?after=0', { token: t.token });
    expect(buffered).toMatchObject({ reset: false, next: 1, events: [expect.objectContaining({ event: 'node.created', seq: 1 })] });
    const waiting = t.ok('GET', '/events/wait?after=1', { token: t.token });
    await t.ok('POST', '/nodes', { token: t.token, body: { parent_id: '0', name: 'b' } });
    expect(await waiting).toMatchObject({ next: 2, events: [expect.objectContaining({ seq: 2, data: expect.objectContaining({ name: 'b' }) })] });
  });

  it('ends an idle wait empty, asks for a reset when the cursor cannot be served, and says when realtime is off', async () => {
    await t.control('POST', '/config', { long_poll_ms: 50 });
    expect(await t.ok('GET', '/events/wait?after=0', { token: t.token })).toEqual({ events: [], reset: false, next: 0 });
    expect(await t.ok('GET', '/events/wait?after=9', { token: t.token })).toMatchObject({ reset: true, next: 0 });
    await t.control('POST', '/config', { realtime: false });
    const off = await t.call('GET', '/events/wait?after=0', { token: t.token });
    expect([off.status, off.body.code]).toEqual([501, 11103]);
  });
});

describe('shares', () => {
  const file = async () => (await t.ok('GET', '/nodes/0/children', { token: t.token })).list.find((n) => n.name === '季度数据.csv');

  it('opens a password link only with the ticket from a correct password', async () => {
    const node = await file();
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, perm: 31, password: 'ab12' } });
    expect(share).toMatchObject({ node_id: node.id, perm: 7, password_set: true, status: 'active' });
    expect(share.url).toBe(`${t.cloud.origin}/harbex/#/s/${share.token}`);
    const locked = await t.ok('GET', `/s/${share.token}`);
    expect(locked).toMatchObject({ share: { need_password: true }, node: { name: '季度数据.csv' }, preview_url: null });
    expect((await t.call('POST', `/s/${share.token}/verify`, { body: { password: 'nope' } })).body.code).toBe(10600);
    const { share_token } = await t.ok('POST', `/s/${share.token}/verify`, { body: { password: 'ab12' } });
    const open = await t.ok('GET', `/s/${share.token}`, { headers: { 'x-share-token': share_token } });
    expect(open.node).toMatchObject({ id: node.id, name: '季度数据.csv' });
    const { download_url } = await t.ok('POST', `/s/${share.token}/download`, { body: {}, headers: { 'x-share-token': share_token } });
    expect((await t.call('GET', download_url)).text).toContain('季度,收入');
    expect(await t.ok('GET', `/shares/${share.id}/stats`, { token: t.token })).toMatchObject({ views: 1, downloads: 1 });

    await t.ok('POST', `/shares/${share.id}/revoke`, { token: t.token });
    expect((await t.call('GET', `/s/${share.token}`, { headers: { 'x-share-token': share_token } })).body.code).toBe(10600);
  });

  it('browses below a shared folder but not outside it, and saves into the visitor drive', async () => {
    const docs = (await t.ok('GET', '/nodes/0/children', { token: t.token })).list.find((n) => n.name === '文档');
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: docs.id } });
    const open = await t.ok('GET', `/s/${share.token}`);
    expect(open.children.map((n) => n.name).sort()).toEqual(['会议纪要.txt', '项目计划.md'].sort());
    expect((await t.call('GET', `/s/${share.token}?node_id=${(await file()).id}`)).body.code).toBe(10404);
    await t.control('POST', '/users', { email: 'visitor@harbex.test', password: 'visit1234' });
    const visitor = (await t.login('visitor@harbex.test', 'visit1234')).access_token;
    const saved = await t.ok('POST', `/s/${share.token}/save`, { token: visitor, body: { target_parent_id: '0' } });
    expect(saved).toMatchObject({ name: '文档', node_type: 1 });
    expect((await t.ok('GET', `/nodes/${saved.id}/children`, { token: visitor })).total).toBe(2);
  });

  it('delivers an internal share to the recipient inbox, notifications and realtime channel', async () => {
    await t.control('POST', '/users', { email: 'peer@harbex.test', password: 'peer12345', name: '同事' });
    const peer = (await t.login('peer@harbex.test', 'peer12345')).access_token;
    const peerId = (await t.ok('GET', '/auth/me', { token: peer })).id;
    const socket = await connect({ headers: { authorization: `Bearer ${peer}` } });
    const node = await file();
    const share = await t.ok('POST', '/shares', { token: t.token, body: { node_id: node.id, internal_only: true, targets: [{ kind: 'user', user_id: peerId }] } });
    expect(await socket.next((m) => m.event === 'share.inbox')).toMatchObject({ data: { share_id: share.id, node_id: node.id, sender: '演示用户', count: 1 } });
    const inbox = await t.ok('GET', '/shares/inbox', { token: peer });
    expect(inbox).toMatchObject({ unread_count: 1, list: [expect.objectContaining({ share_id: share.id, node_name: '季度数据.csv', read: false })] });
    const notes = await t.ok('GET', '/notifications?unread_only=true&page=1&page_size=20', { token: peer });
    expect(notes.list[0]).toMatchObject({ type: 'share.inbox', share_id: share.id });
    expect((await t.call('GET', `/s/${share.token}`)).body.code).toBe(10600);
    expect((await t.ok('GET', `/s/${share.token}`, { token: peer })).node.id).toBe(node.id);
  });
});
