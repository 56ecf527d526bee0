// The common start of a window suite: the gateway's fixed port free again, the window manager,
// the fake cloud service serving the built client, and the shell under WebKitWebDriver with a
// data folder of its own, forwarding to that service. The suite opens the window itself.
import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../../testing/fake-cloud/src/server.js';
import { requireBuilt, webDist } from './repo.mjs';
import { GATEWAY_PORT, portOpen, shellEnv, startDriver, startWindowManager, until } from './webdriver.mjs';

/**
 * `children` and `temp` are runShellSuite's. `beforeShell(cloud)` sets up the service before the
 * shell first reaches it. `stop()` ends the service and the window manager (the suite closes the
 * driver first).
 */
export async function startShellOnCloud({ children, temp }, { beforeShell } = {}) {
  requireBuilt({ web: true, shell: true });
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);
  const cloud = await startFakeCloud({ port: 0, web: webDist });
  await beforeShell?.(cloud);
  const driver = await startDriver(children, shellEnv({ dataDir, web: cloud.origin, api: cloud.origin }));
  const stop = async () => {
    await cloud.close();
    openbox.kill();
  };
  return { dataDir, cloud, driver, stop };
}
