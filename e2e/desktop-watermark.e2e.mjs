// The tenant's screen watermark inside the real shell window under Xvfb, driven through
// WebKitWebDriver against the fake cloud service: none on the login card; once signed in one
// inert layer over the whole window, above an open dialog, through which a click still reaches
// the rows beneath. Run inside dbus-run-session + scripts/with-desktop (scripts/test-e2e does).
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshot is kept (default artifacts/)

import fs from 'node:fs';
import path from 'node:path';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { runShellSuite, until } from './support/webdriver.mjs';

const rowOf = (name) => `//*[@data-node-id][.//*[normalize-space(text())='${name}']]`;

// What the page says about the layer and about a click at the middle of an element.
const LAYER = `
  var host = document.querySelector('.screen-watermark');
  if (!host) return null;
  var layer = host.firstElementChild;
  var box = layer.getBoundingClientRect();
  return { inert: host.hasAttribute('inert'), hidden: host.getAttribute('aria-hidden'), text: host.getAttribute('data-text'),
    z: Number(getComputedStyle(host).zIndex), width: box.width, height: box.height, viewport: [innerWidth, innerHeight],
    image: decodeURIComponent(getComputedStyle(layer).backgroundImage).slice(0, 400) };`;
const HIT = `
  var el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  var box = el.getBoundingClientRect();
  var hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return !!hit && (hit === el || el.contains(hit)) && !hit.closest('.screen-watermark');`;

async function main({ check, equal, children, temp }) {
  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();
  await fakeControl(cloud, 'PATCH', '/users', { email: DEMO.email, screen_watermark: { enabled: true, parts: [{ key: 'name', text: '演示用户' }, { key: 'time' }] } });

  await driver.open(shellBin);
  await driver.wait('the login card', "//input[@autocomplete='username']", 40000);
  equal('the login card carries no watermark', await driver.script(LAYER), null);
  await driver.signIn(DEMO.email, DEMO.password);
  await driver.wait('the listing', rowOf('季度数据.csv'));

  const layer = await until('the watermark layer', () => driver.script(LAYER), 10000);
  check('the layer is inert and hidden from assistive technology', layer.inert && layer.hidden === 'true', JSON.stringify(layer));
  check('it covers the whole window', layer.width === layer.viewport[0] && layer.height === layer.viewport[1], JSON.stringify(layer));
  check('it writes the name and the time', /^演示用户 · \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/.test(layer.text), layer.text);
  check('it is drawn in the light fill', layer.image.includes('fill="#3e4a5c"'), layer.image);
  equal('a click at a row reaches the row', await driver.script(HIT, [`${rowOf('季度数据.csv')}//input[@type='checkbox']`]), true);
  await driver.click(await driver.find(`${rowOf('季度数据.csv')}//input[@type='checkbox']`));
  equal('the click ticked the row beneath the watermark', await driver.script(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.checked;`, [`${rowOf('季度数据.csv')}//input[@type='checkbox']`]), true);

  await driver.click(await driver.find("//button[normalize-space(.)='新建文件夹']"));
  const cancel = await driver.wait('the new-folder dialog', "//div[@role='dialog']//button[normalize-space(.)='取消']");
  const mask = await driver.script("return Number(getComputedStyle(document.querySelector('.modal-mask')).zIndex);");
  check('the layer lies above the dialog', (await driver.script(LAYER)).z > mask, `mask ${mask}`);
  equal('a click in the dialog reaches its button', await driver.script(HIT, ["//div[@role='dialog']//button[normalize-space(.)='取消']"]), true);
  fs.writeFileSync(path.join(artifacts, 'desktop-watermark.png'), Buffer.from(await driver.screenshot(), 'base64'));
  check('the window is kept as artifacts/desktop-watermark.png', true);
  await driver.click(cancel);

  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-watermark-', main);
