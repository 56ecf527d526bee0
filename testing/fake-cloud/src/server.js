#!/usr/bin/env node
// The fake cloud service: `startFakeCloud()` for tests, and the command line
//   node src/server.js [--host 127.0.0.1] [--port 17330] [--web DIR] [--public-origin URL]
// The port also comes from FAKE_CLOUD_PORT; port 0 picks a free one. The one line printed on
// standard output when listening ends with the origin, e.g.
//   fake-cloud listening on http://127.0.0.1:17330

import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { createHandler } from './app.js';
import { FakeState } from './state.js';
import { attachRealtime } from './routes/realtime.js';

export const DEFAULT_PORT = 17330;

export async function startFakeCloud({ host = '127.0.0.1', port = 0, web, publicOrigin } = {}) {
  const state = new FakeState();
  const server = createServer({ keepAliveTimeout: 5000, requestTimeout: 0 }, createHandler(state, { web }));
  const realtime = attachRealtime(server, state);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const bound = server.address().port;
  const origin = `http://${host.includes(':') ? `[${host}]` : host}:${bound}`;
  state.publicOrigin = publicOrigin ?? origin;
  return {
    state,
    server,
    origin,
    port: bound,
    // The service going away and coming back on the same address with everything it held, as a
    // restarted or unplugged server would: stop drops every connection, realtime ones included.
    stop: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
        realtime.dropAll();
      }),
    resume: () =>
      new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(bound, host, () => {
          server.off('error', reject);
          resolve();
        });
      }),
    close: async () => {
      await new Promise((resolve) => {
        realtime.close();
        server.close(() => resolve());
        server.closeAllConnections();
      });
      await state.partFiles.close();
    },
  };
}

function parseArgs(argv) {
  const options = { host: '127.0.0.1', port: process.env.FAKE_CLOUD_PORT ? Number(process.env.FAKE_CLOUD_PORT) : DEFAULT_PORT };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    const value = argv[i + 1];
    const takes = { '--port': 'port', '--host': 'host', '--web': 'web', '--public-origin': 'publicOrigin' };
    if (flag === '--help' || flag === '-h') {
      options.help = true;
    } else if (takes[flag] && value !== undefined) {
      options[takes[flag]] = value;
      i += 1;
    } else {
      throw new Error(`unknown argument: ${flag}`);
    }
  }
  options.port = Number(options.port);
  if (options.publicOrigin) options.publicOrigin = options.publicOrigin.replace(/\/+$/, '');
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error('the port must be 0 to 65535');
  return options;
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error(`fake-cloud: ${error.message}`);
    process.exit(2);
  }
  if (options.help) {
    console.log('usage: node src/server.js [--host H] [--port P] [--web DIR] [--public-origin URL]');
    return;
  }
  try {
    const cloud = await startFakeCloud(options);
    console.log(`fake-cloud listening on ${cloud.origin}`);
    const stop = () => cloud.close().then(() => process.exit(0));
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
  } catch (error) {
    console.error(`fake-cloud: cannot listen on ${options.host}:${options.port}: ${error.message}`);
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
