// What both soaks share: the folder they browse, the events the service pushes, one round of the
// scripted user, and the slope of a series of samples.
/* global Buffer, setInterval, clearInterval -- run by node */
import { MARKDOWN, png } from '../../e2e/support/previewFiles.mjs';
import { fakeControl, fakeTree } from '../../e2e/support/servers.mjs';

export const SOAK_FOLDER = '长开文件夹';

/** A folder of a few previewable files in the user's drive; answers its id and its files. */
export async function seedSoakFolder(cloud, email) {
  const control = (method, path, body) => fakeControl(cloud, method, path, body);
  const put = (name, bytes) =>
    control('POST', '/files', { email, path: `/${SOAK_FOLDER}/${name}`, content_base64: Buffer.from(bytes).toString('base64') });
  await put('说明.md', Buffer.from(MARKDOWN));
  await put('周报.txt', Buffer.from('本周完成了三项工作。\n'.repeat(40)));
  await put('草图.png', png(64, 48));
  await put('备忘.txt', Buffer.from('备忘\n'));
  for (let i = 0; i < 4; i += 1) await put(`记录-${String(i).padStart(2, '0')}.txt`, Buffer.from(`第 ${i} 条记录`));
  const tree = await fakeTree(cloud, email);
  const folder = tree.find((n) => n.path === `/${SOAK_FOLDER}`);
  return { folderId: folder.id, files: tree.filter((n) => n.path.startsWith(`/${SOAK_FOLDER}/`) && n.node_type !== 1) };
}

/**
 * Two events a second for the signed-in user: `node.updated` for one of `files` (the files of
 * the folder `folderId`, as the fake tree lists them, or the one focus() names) and a share
 * notice, alternating. Answers stop(), sent() and focus(file).
 */
export function startPushing(control, email, files, folderId) {
  let count = 0;
  let stopped = false;
  let focused = null;
  let chain = Promise.resolve();
  const push = () => {
    const n = count;
    count += 1;
    if (n % 2 === 0) {
      const file = focused ?? files[(n / 2) % files.length];
      const name = file.path.split('/').pop();
      return control('POST', '/event', {
        email,
        event: 'node.updated',
        data: { node_id: file.id, parent_id: folderId, node_type: 2, name },
      });
    }
    return control('POST', '/notify', {
      email,
      type: 'share.inbox',
      title: `同事分享了文件 ${n}`,
      content: `共享给你的文件 ${n}`,
      node_id: files[0].id,
      share_id: `sh_soak_${n}`,
    });
  };
  const timer = setInterval(() => {
    if (stopped) return;
    chain = chain.then(push).catch(() => {});
  }, 500);
  return {
    stop() {
      stopped = true;
      clearInterval(timer);
    },
    sent: () => count,
    // While a file is open in the preview, a colleague keeps changing it: its updates come
    // to the page while the user reads.
    focus(file) {
      focused = file;
    },
  };
}

/** How long the user reads a previewed file, while it changes under their eyes. */
export const READ_MS = 4000;

/**
 * One round of the user: into the folder, one file previewed, read for a while and closed, back
 * to the drive's root.
 */
export async function browseOnce(page, { row, open, pane }, files, round, pusher) {
  // A realtime refresh may redraw the row between the two clicks of a double click.
  const inside = page.locator('.crumbs .crumb.current').filter({ hasText: SOAK_FOLDER });
  for (let attempt = 1; ; attempt += 1) {
    await row(SOAK_FOLDER).dblclick();
    try {
      await inside.waitFor({ timeout: 3000 });
      break;
    } catch (error) {
      if (attempt === 3) throw new Error(`entering the folder: ${error}`, { cause: error });
    }
  }
  const node = files[round % files.length];
  const file = node.path.split('/').pop();
  await open(file).catch((error) => {
    throw new Error(`previewing ${file}: ${error}`, { cause: error });
  });
  pusher.focus(node);
  await page.waitForTimeout(READ_MS);
  pusher.focus(null);
  await pane.getByRole('button', { name: '关闭', exact: true }).click();
  await pane.waitFor({ state: 'detached' });
  await page.locator('.crumbs').getByRole('button', { name: '我的文件' }).click();
  await row(SOAK_FOLDER).waitFor({ timeout: 15000 }).catch((error) => {
    throw new Error(`back at the root: ${error}`, { cause: error });
  });
}

/** The least-squares slope of [x, y] pairs (y per unit of x). */
export function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  let num = 0;
  let den = 0;
  for (const [x, y] of points) {
    num += (x - mx) * (y - my);
    den += (x - mx) * (x - mx);
  }
  return den ? num / den : 0;
}
