// The preview pane in the real shell window, driven through WebKitWebDriver: the fake service
// behind a public origin the window cannot reach and the shell signed in to it, the XPaths of the
// list's rows and the pane, and opening a file in the pane by double-clicking its row. A realtime
// refresh may redraw the row between the two clicks of a double click, so the gesture is tried
// again.
import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../../testing/fake-cloud/src/server.js';
import { artifactsDir, requireBuilt, shellBin, webDist } from './repo.mjs';
import { DEMO, fakeControl, fakeTree } from './servers.mjs';
import { ELEMENT, GATEWAY_PORT, portOpen, shellEnv, startDriver, startWindowManager, until } from './webdriver.mjs';

export const GATEWAY_ORIGIN = `http://127.0.0.1:${GATEWAY_PORT}`;
/** The gateway's second listener, where the document server's pages live. */
export const DOCUMENT_ORIGIN = `http://127.0.0.2:${GATEWAY_PORT + 1}`;

/** An origin the service names itself by that no one can reach: only addresses moved onto the gateway work. */
export const UNREACHABLE_ORIGIN = 'http://docs.invalid:9';

/**
 * The fake service, speaking of itself under UNREACHABLE_ORIGIN, with the window manager ready.
 * `control` calls its control routes, `node(name)` finds a node of the demo drive, `signIn()`
 * starts the shell window and signs in, `keep(driver, file)` saves a screenshot to the artifacts.
 */
export async function windowSuite({ children, temp }) {
  requireBuilt({ web: true, shell: true });
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  await startWindowManager(children);
  const cloud = await startFakeCloud({ port: 0, web: webDist, publicOrigin: UNREACHABLE_ORIGIN });
  const artifacts = artifactsDir();
  return {
    cloud,
    control: (method, route, body) => fakeControl(cloud, method, route, body),
    node: async (name) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path.endsWith(`/${name}`)),
    async signIn() {
      const driver = await startDriver(children, shellEnv({ dataDir, web: cloud.origin, api: cloud.origin }));
      await driver.open(shellBin);
      await driver.signIn(DEMO.email, DEMO.password).catch(async (error) => {
        // What the window showed instead, and whether its page still reaches the shell's commands.
        fs.writeFileSync(path.join(artifacts, 'desktop-sign-in-failed.png'), Buffer.from(await driver.screenshot(), 'base64'));
        const page = await driver.script('return [location.href, document.body ? document.body.innerText.slice(0, 400) : ""];').catch((e) => String(e));
        const shown = await driver.send('GET', `${driver.session}/url`).catch((e) => String(e));
        const bridge = await driver.call('window.__HARBEX_SHELL__.savedLogin()').catch((e) => String(e));
        throw new Error(`${error.message}; the page: ${JSON.stringify({ page, shown, bridge })}`);
      });
      return driver;
    },
    keep: async (driver, file) => fs.writeFileSync(path.join(artifacts, file), Buffer.from(await driver.screenshot(), 'base64')),
  };
}

export const rowOf = (name) => `//*[@data-node-id][.//*[normalize-space(text())='${name}']]`;
export const nameIn = (name) => `${rowOf(name)}//*[normalize-space(text())='${name}']`;
export const PANE = "//section[contains(concat(' ', @class, ' '), ' pv-pane ')]";
export const paneFor = (name) => `${PANE}[.//h2[normalize-space(.)='${name}']]`;
export const button = (text, scope = '') => `${scope}//button[normalize-space(.)='${text}']`;

/** Closes an open pane, then opens `name` from the list and waits for its pane. */
export async function openInPane(driver, name) {
  const close = await driver.find(button('关闭', PANE));
  if (close) {
    await driver.click(close);
    await until('the pane to close', async () => !(await driver.find(PANE)));
  }
  for (let attempt = 1; ; attempt += 1) {
    await driver.doubleClick(await driver.wait(`the row ${name}`, nameIn(name)));
    try {
      return await driver.wait(`the pane of ${name}`, paneFor(name), 3000);
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

/** Enters a folder of the list and waits until `shows` is listed in it. */
export async function enterFolder(driver, folder, shows) {
  for (let attempt = 1; ; attempt += 1) {
    await driver.doubleClick(await driver.wait(`the folder ${folder}`, nameIn(folder)));
    try {
      return await driver.wait(`${shows} in ${folder}`, rowOf(shows), 5000);
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

export const EDITOR = "//div[contains(concat(' ', @class, ' '), ' office-edit ')]";

/**
 * Runs `fn` with the driver inside the frame `xpath` finds (a list: frames inside frames, each
 * found in the one before), and returns to the page after.
 */
export async function inFrame(driver, xpath, fn) {
  const path = Array.isArray(xpath) ? xpath : [xpath];
  let depth = 0;
  try {
    for (const step of path) {
      const frame = await driver.find(step);
      if (!frame) return null;
      await driver.send('POST', `${driver.session}/frame`, { id: { [ELEMENT]: frame } });
      depth += 1;
    }
    return await fn();
  } finally {
    for (; depth > 0; depth -= 1) await driver.send('POST', `${driver.session}/frame/parent`, {});
  }
}

/** The frames, from the page down, of the editor under `scope`: its page on the document origin, then the editor's own. */
export const editorFrames = (scope) => [`${scope}//iframe[contains(concat(' ', @class, ' '), ' office-frame ')]`, "//iframe[@name='frameEditor']"];

// The stand-in editor's document, read from inside its frame: the page itself cannot reach it,
// since the frame lives on the document origin.
const FRAME_STATE = `var b = document.getElementById('doc-body');
  var shown = function (id) { var el = document.getElementById(id) || document.querySelector(id); return !!el && getComputedStyle(el).display !== 'none'; };
  return { href: location.href, text: b ? b.textContent : null, editable: b ? b.getAttribute('contenteditable') : null,
           state: document.getElementById('state') ? document.getElementById('state').textContent : null,
           brand: b ? { logo: shown('header-logo'), title: shown('title-doc-name'), toolbar: shown('toolbar'), powered: shown('.powered-by') } : null };`;

/** The editor frame's document under `scope` (an XPath), or null while there is none. */
/** Clicks into the editor's document under `scope` and types `text` there. */
export const typeInEditor = (driver, scope, text) =>
  inFrame(driver, editorFrames(scope), async () => {
    const body = await driver.find("//*[@id='doc-body']");
    await driver.click(body);
    await driver.type(body, text);
  });

export const editorFrame = (driver, scope) => inFrame(driver, editorFrames(scope), () => driver.script(FRAME_STATE)).catch(() => null);

/** Keys as the keyboard sends them. */
export const KEY = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', end: '\uE010', down: '\uE015' };

/** Presses and releases each key in turn, wherever the focus is. */
export const pressKeys = (driver, ...values) =>
  driver.send('POST', `${driver.session}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: values.flatMap((v) => [{ type: 'keyDown', value: v }, { type: 'keyUp', value: v }]) }],
  });

/** Opens `name` in the pane, then its editor by the pane's 在线编辑, and waits for the editor. */
export async function openEditor(driver, name) {
  await openInPane(driver, name);
  await driver.click(await driver.find(button('在线编辑', PANE)));
  return driver.wait(`the editor of ${name}`, EDITOR, 15000);
}

/** Closes the open editor by its 关闭 and waits until it is gone (its save included). */
export async function closeEditor(driver) {
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await until('the editor to close', async () => !(await driver.find(EDITOR)), 20000);
}
