// The display scripts/with-desktop gives each window suite: the command runs only once its Xvfb
// serves clients, and the server has ended by the time the script returns, so the next suite's
// server never meets this one's display number or sockets on their way out. Runs the script
// itself, a few times in a row, without the display of the run around it.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repo } from './support/repo.mjs';
import { runShellSuite } from './support/webdriver.mjs';

const RUNS = 3;

await runShellSuite('harbex-display-', async ({ check, equal }) => {
  const env = { ...process.env };
  delete env.DISPLAY;
  for (let i = 1; i <= RUNS; i += 1) {
    // The command asks the display at once and names the server, the script's own Xvfb.
    const out = execFileSync(
      path.join(repo, 'scripts', 'with-desktop'),
      ['sh', '-c', 'xdpyinfo >/dev/null && echo served && pgrep -P "$PPID" -x Xvfb'],
      { env, encoding: 'utf8', timeout: 60000 },
    );
    const [served, pid] = out.trim().split('\n');
    equal(`run ${i}: the display serves the command's first client`, served, 'served');
    check(`run ${i}: the server is found`, /^\d+$/.test(pid ?? ''), out);
    // Read straight after the script returned: no waiting here, the script must have waited.
    check(`run ${i}: the server has ended when the script returns`, !fs.existsSync(`/proc/${pid}`), `pid ${pid} still there`);
  }
});
