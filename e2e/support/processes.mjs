// The window's processes, found in /proc below the WebKitWebDriver that started the shell.
import fs from 'node:fs';

const parentOf = (pid) => {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
};
const nameOf = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
const pidsBelow = (root) => {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const below = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const pid of all) {
      if (!below.has(pid) && below.has(parentOf(pid))) {
        below.add(pid);
        grew = true;
      }
    }
  }
  below.delete(root);
  return [...below];
};

/** The shell, its web process and its network process (each undefined while not running). */
export function windowProcesses(driverPid) {
  const pids = pidsBelow(driverPid);
  const shell = pids.find((p) => nameOf(p).startsWith('harbex-desktop'));
  const find = (prefix) => pids.find((p) => nameOf(p).startsWith(prefix) && parentOf(p) === shell);
  return { shell, web: find('WebKitWebProces'), network: find('WebKitNetworkPr') };
}

/** The environment a process was started with, by name. */
export function environmentOf(pid) {
  const entries = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(entries.map((e) => [e.slice(0, e.indexOf('=')), e.slice(e.indexOf('=') + 1)]));
}
