// The realtime channel: the WebSocket under the API base (and at /ws), authenticated by bearer
// header, session cookie or `token` query parameter, and the long poll GET /events/wait. Both
// carry the user's one event sequence (state.emit).

import { WebSocketServer } from 'ws';
import { fault } from '../errors.js';
import { API, intParam, presentedToken, requestUrl } from '../http.js';
import { takeRule } from '../faults.js';

const IDLE_MS = 60 * 1000;
const WS_PATHS = new Set([`${API}/ws`, '/ws']);

export function register(router) {
  router.add('GET', '/events/wait', wait, { body: 'none' });
}

function wait(ctx) {
  const { state, user, res } = ctx;
  if (!state.config.realtime) throw fault(11103);
  const after = intParam(ctx.query, 'after', 0, { min: 0 });
  const stream = state.eventStream(user.id);
  if (after > stream.seq || (stream.buffer.length && stream.buffer[0].seq > after + 1)) return { events: [], reset: true, next: stream.seq };
  const waiting = stream.buffer.filter((message) => message.seq > after);
  if (waiting.length) return { events: waiting, reset: false, next: waiting[waiting.length - 1].seq };
  return new Promise((resolve) => {
    const done = (events) => {
      clearTimeout(timer);
      state.listeners.delete(listener);
      res.off('close', onClose);
      resolve({ events, reset: false, next: events.length ? events[events.length - 1].seq : after });
    };
    const listener = (userId, message) => userId === user.id && done([message]);
    const onClose = () => done([]);
    const timer = setTimeout(() => done([]), state.config.longPollMs);
    state.listeners.add(listener);
    res.on('close', onClose);
  });
}

function refuse(socket, status, code, message) {
  const body = JSON.stringify({ code, message, data: null });
  socket.end(`HTTP/1.1 ${status} ${status === 401 ? 'Unauthorized' : 'Error'}\r\ncontent-type: application/json; charset=utf-8\r\ncontent-length: ${Buffer.byteLength(body)}\r\nconnection: close\r\n\r\n${body}`);
}

export function attachRealtime(server, state) {
  const wss = new WebSocketServer({ noServer: true });
  const connections = new Set();

  const send = (ws, value) => ws.readyState === ws.OPEN && ws.send(JSON.stringify(value));

  state.listeners.add((userId, message) => {
    for (const connection of connections) if (connection.userId === userId) send(connection.ws, message);
  });

  server.on('upgrade', (req, socket, head) => {
    const url = requestUrl(req);
    if (!url || !WS_PATHS.has(url.pathname)) {
      socket.destroy();
      return;
    }
    state.logSeq += 1;
    const entry = { seq: state.logSeq, at: state.iso(), method: 'GET', path: url.pathname, query: {}, headers: { upgrade: 'websocket' }, auth: 'none', token_user: null, body: null, status: null };
    state.log.push(entry);
    const rule = takeRule(state.failRules, 'GET', url);
    if (rule?.reset) {
      entry.status = 'dropped';
      socket.destroy();
      return;
    }
    if (rule?.status) {
      entry.status = rule.status;
      refuse(socket, rule.status, rule.code ?? 10900, rule.message ?? '故障注入');
      return;
    }
    const { token, via } = presentedToken(req, url);
    const session = state.authenticate(token);
    entry.auth = via;
    entry.token_user = session?.user.email ?? null;
    if (!session) {
      entry.status = 401;
      refuse(socket, 401, 10001, '未认证或令牌已过期');
      return;
    }
    if (!state.config.realtime) {
      entry.status = 501;
      refuse(socket, 501, 11103, '实时通道未启用，请改用轮询');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      entry.status = 101;
      const connection = { ws, userId: session.user.id };
      connections.add(connection);
      let idle;
      const touch = () => {
        clearTimeout(idle);
        idle = setTimeout(() => ws.close(4000, 'idle'), IDLE_MS);
        idle.unref();
      };
      touch();
      ws.on('message', (data, binary) => {
        touch();
        if (binary) return;
        let message;
        try {
          message = JSON.parse(String(data));
        } catch {
          return;
        }
        if (message?.type === 'ping') send(ws, { type: 'pong', event: '', data: {}, seq: 0 });
      });
      ws.on('close', () => {
        clearTimeout(idle);
        connections.delete(connection);
      });
      ws.on('error', () => ws.terminate());
    });
  });

  const hub = {
    count: () => connections.size,
    // Closes every connection abnormally, as a dropped network would.
    dropAll: () => {
      for (const { ws } of connections) ws.terminate();
    },
    close: () => {
      hub.dropAll();
      wss.close();
    },
  };
  state.realtimeHub = hub;
  return hub;
}
