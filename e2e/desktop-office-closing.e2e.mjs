// The Office editor in the real shell window as a user meets it, under Xvfb through
// WebKitWebDriver against the fake cloud service: the read-only preview and the editor fill their
// pane at two window sizes (the drawn height of the editor's own frame, inside the editor page on
// the document origin, against the pane the page gives it); text typed with the pointer in the
// document reaches the service; a refused save without edits closes at once and says so in a
// toast, one with edits keeps the editor with the reason and its two choices (重试保存 saves,
// 不保存，直接关闭 leaves the service's text as it was); Tab reaches the document's text; the focus
// comes back to the row after every way out of the editor, opened from the preview or from the
// row's menu; and SIGTERM while editing (what a logout sends) saves the edit before the shell
// ends. Run inside dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import fs from 'node:fs';
import { DEMO } from './support/servers.mjs';
import { shellBin } from './support/repo.mjs';
import { ELEMENT, run, runShellSuite, until } from './support/webdriver.mjs';
import { button, EDITOR, editorFrame, editorFrames, enterFolder, inFrame, KEY, openInPane, PANE, pressKeys, rowOf, windowSuite } from './support/windowPane.mjs';

const SAVE = (id) => `/harbex/api/v1/office/edit/${id}/save`;
const REFUSAL = '文档服务暂时无法保存';

// The drawn heights, in CSS pixels: the box the page gives the editor (the pane's stage or the
// editor's stage) and the editor page's frame in it, then, from inside the editor page, the
// editor's own frame.
const STAGE_BOX = `var scope = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  var frame = scope && scope.querySelector('iframe.office-frame');
  if (!frame) return null;
  return { stage: Math.round(frame.parentElement.getBoundingClientRect().height), host: Math.round(frame.getBoundingClientRect().height) };`;
const EDITOR_BOX = `var f = document.querySelector('iframe[name="frameEditor"]');
  return f ? { editor: Math.round(f.getBoundingClientRect().height), page: window.innerHeight } : null;`;

const FOCUS = `var a = document.activeElement; var row = a && a.closest('[data-node-id]');
  return { tag: a ? a.tagName.toLowerCase() : null, text: a ? (a.getAttribute('aria-label') || a.textContent || '').trim().slice(0, 24) : null,
           inEditor: !!(a && a.closest('.office-edit')), row: row ? row.textContent.includes(arguments[0]) : false };`;

async function main({ check, equal, children, temp }) {
  const { cloud, control, node, signIn, keep } = await windowSuite({ children, temp });
  const log = async (prefix) => (await control('GET', `/log?path=${encodeURIComponent(prefix)}`)).list;
  const content = async (id) => (await fetch(`${cloud.origin}/__fake/content/${id}`)).text();
  await control('POST', '/files', { email: DEMO.email, path: '/办公/报告.docx', content: '第一版内容' });
  const driver = await signIn();
  await enterFolder(driver, '办公', '报告.docx');
  const { id } = await node('报告.docx');
  const saves = async () => (await log(SAVE(id))).filter((e) => e.method === 'POST' && e.path === SAVE(id));
  const keys = (...values) => pressKeys(driver, ...values);
  const focus = () => driver.script(FOCUS, ['报告.docx']);
  const closed = (what) => until(what, async () => !(await driver.find(EDITOR)), 20000);
  const editable = () => until('the editable document', async () => (await editorFrame(driver, EDITOR))?.editable === 'true', 20000);
  const openEditor = async () => {
    await openInPane(driver, '报告.docx');
    await driver.click(await driver.wait('在线编辑 in the pane', button('在线编辑', PANE)));
    await driver.wait('the editor', EDITOR, 15000);
    await editable();
  };
  const pointAt = (element) =>
    driver.send('POST', `${driver.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: { [ELEMENT]: element }, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }],
    });
  // A pointer click into the document, then keys: as a user types in the window.
  const typeByPointer = async (text) => {
    await inFrame(driver, editorFrames(EDITOR), async () => {
      const body = await driver.find("//*[@id='doc-body']");
      await pointAt(body);
      await keys(KEY.end);
      await driver.type(body, text);
    });
    return until('the edit to reach the document server', async () => {
      const f = await editorFrame(driver, EDITOR);
      return f && f.state === '已同步' ? f.text : null;
    });
  };

  // The preview and the editor fill their pane, at two window sizes.
  for (const size of [{ width: 1280, height: 800 }, { width: 1000, height: 680 }]) {
    await driver.send('POST', `${driver.session}/window/rect`, size);
    const viewport = await until(`the window at ${size.width}×${size.height}`, async () => {
      const v = await driver.script('return { w: window.innerWidth, h: window.innerHeight };');
      return Math.abs(v.w - size.width) < 40 && Math.abs(v.h - size.height) < 80 ? v : null;
    }, 10000);
    for (const [where, scope, open] of [
      ['the preview', PANE, () => openInPane(driver, '报告.docx')],
      ['the editor', EDITOR, async () => {
        await driver.click(await driver.wait('在线编辑 in the pane', button('在线编辑', PANE)));
        await driver.wait('the editor', EDITOR, 15000);
      }],
    ]) {
      await open();
      const drawn = await until(`${where}'s editor drawn`, async () => {
        const box = await driver.script(STAGE_BOX, [scope]);
        const inner = box && (await inFrame(driver, editorFrames(scope)[0], () => driver.script(EDITOR_BOX)));
        return inner && inner.editor > 0 ? { ...box, ...inner } : null;
      }, 20000);
      check(
        `at ${viewport.w}×${viewport.h} ${where}'s editor fills its pane (drawn ${drawn.editor} px of ${drawn.stage} px)`,
        drawn.stage > 300 && Math.abs(drawn.editor - drawn.stage) <= 4 && Math.abs(drawn.host - drawn.stage) <= 4,
        JSON.stringify(drawn),
      );
    }
    await keep(driver, `desktop-office-closing-${size.width}.png`);
    await driver.click(await driver.find(button('关闭', EDITOR)));
    await closed('the editor to close at once without edits');
  }
  await driver.send('POST', `${driver.session}/window/rect`, { width: 1280, height: 800 });

  // Typed with the pointer in the document, saved at the service.
  await openEditor();
  equal('text typed after a pointer click in the document is in the editor', await typeByPointer(' 指针'), '第一版内容 指针');
  await control('DELETE', '/log');
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await closed('the edited editor to close once saved');
  equal('the save reached the service once and holds the text', [(await saves()).map((e) => e.status), await content(id)], [[200], '第一版内容 指针']);

  // A refused save without edits: the editor goes at once, and the refusal is told.
  await openEditor();
  await control('DELETE', '/log');
  await control('POST', '/fail', { route: SAVE(id), method: 'POST', status: 500, message: REFUSAL });
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await closed('the editor without edits to close at once');
  const toast = await until('the refusal told', () => driver.find(`//*[contains(@class,'toast')][contains(normalize-space(.), '保存失败：${REFUSAL}')]`), 10000).catch(() => null);
  check('a refused save without edits closes the editor at once and says so in a toast', Boolean(toast), '');
  equal('the one save was sent', (await saves()).length, 1);

  // A refused save with edits: the reason and both choices, in the editor still open.
  // (The document server keeps its open document: what 不保存 leaves unsaved is still there when
  // the editor opens again, and the next save takes it along.)
  for (const [choice, expected] of [
    ['不保存，直接关闭', '第一版内容 指针'],
    ['重试保存', '第一版内容 指针 放弃 重试'],
  ]) {
    await openEditor();
    const typed = choice === '重试保存' ? ' 重试' : ' 放弃';
    await typeByPointer(typed);
    await control('DELETE', '/log');
    await control('POST', '/fail', { route: SAVE(id), method: 'POST', status: 500, message: REFUSAL });
    await keys(KEY.escape);
    const alert = await until('the refusal in the editor', () => driver.find(`${EDITOR}//*[@role='alert'][contains(normalize-space(.), '保存失败：${REFUSAL}')]`), 10000).catch(() => null);
    const choices = await Promise.all(['重试保存', '不保存，直接关闭'].map((b) => driver.find(button(b, EDITOR))));
    check(`with edits a refused save keeps the editor open with "保存失败：${REFUSAL}", 重试保存 and 不保存，直接关闭`, Boolean(alert) && choices.every(Boolean), '');
    check('the typed text is still in the editor', (await editorFrame(driver, EDITOR))?.text.endsWith(typed), '');
    equal('the choice takes the focus', (await focus()).text, '重试保存');
    if (choice === '不保存，直接关闭') await keep(driver, 'desktop-office-closing-refused.png');
    await driver.click(choices[choice === '重试保存' ? 0 : 1]);
    await closed(`${choice} to close the editor`);
    equal(`${choice}: the service holds ${choice === '重试保存' ? 'the edit' : 'the text as it was'}`, [(await saves()).length, await content(id)], [choice === '重试保存' ? 2 : 1, expected]);
  }

  // Tab from the editor's bar into the frame reaches the document's text, where typing goes. The
  // walk is read from the text typed after each Tab, not by looking into the frames on the way:
  // the driver entering a frame moves the focus itself.
  await openEditor();
  const inDocument = () => inFrame(driver, editorFrames(EDITOR), () => driver.script("return document.activeElement && document.activeElement.id === 'doc-body';")).catch(() => false);
  await driver.script(`document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.focus(); return true;`, [button('关闭', EDITOR)]);
  for (const mark of '12345678') await keys(KEY.tab, mark);
  const walked = await until('the typed marks to reach the document server', async () => {
    const f = await editorFrame(driver, EDITOR);
    return f && f.state === '已同步' ? f.text : null;
  }, 10000).catch(() => null);
  const landed = [...'12345678'].filter((mark) => walked?.includes(mark));
  check(`Tab from 关闭 reaches the document's text, where typing goes (the marks typed after Tab ${landed.join(', ')})`, landed.length > 0, String(walked));
  await driver.click(await driver.find(button('关闭', EDITOR)));
  await closed('the editor to close after the Tab walk');

  // The focus after every way out, the editor opened from the preview and from the row's menu.
  const fromRow = async (byKeys) => {
    await driver.script(`document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.focus(); return true;`, [rowOf('报告.docx')]);
    await until("Tab to reach the row's 更多", async () => {
      const at = await focus();
      if (at.row && at.text === '更多') return at;
      await keys(KEY.tab);
      return null;
    }, 30000);
    await keys(KEY.enter);
    await until('the arrows to reach 在线编辑', async () => {
      if ((await focus()).text === '在线编辑') return true;
      await keys(KEY.down);
      return null;
    }, 20000);
    if (byKeys) await keys(KEY.enter);
    else await driver.click(await driver.find(`//*[@role='menuitem'][normalize-space(.)='在线编辑']`));
  };
  const fromPreview = async (byKeys) => {
    await openInPane(driver, '报告.docx');
    const edit = await driver.wait('在线编辑 in the pane', button('在线编辑', PANE));
    if (!byKeys) return driver.click(edit);
    await driver.script(`document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.focus(); return true;`, [button('在线编辑', PANE)]);
    await keys(KEY.enter);
  };
  const ways = {
    '关闭 by the pointer': async () => driver.click(await driver.find(button('关闭', EDITOR))),
    '关闭 by keys': async () => {
      await until('Tab to reach 关闭', async () => {
        const at = await focus();
        if (at.inEditor && at.tag === 'button' && at.text === '关闭') return true;
        await keys(KEY.tab);
        return null;
      });
      await keys(KEY.enter);
    },
    'Escape on the dialog': () => keys(KEY.escape),
    'Escape in the frame': async () => {
      await inFrame(driver, editorFrames(EDITOR), async () => pointAt(await driver.find("//*[@id='doc-body']")));
      await until('the focus in the document', inDocument, 5000);
      await keys(KEY.escape);
    },
  };
  const results = [];
  for (const [opener, open] of [['the preview', fromPreview], ["the row's menu", fromRow]]) {
    for (const [way, leave] of Object.entries(ways)) {
      await open(way.includes('keys') || way.includes('Escape'));
      await driver.wait('the editor', EDITOR, 15000);
      await editable();
      await leave();
      await closed(`${way} to close the editor`);
      const back = await until('the focus to settle', async () => {
        const at = await focus();
        return at.tag && at.tag !== 'body' ? at : null;
      }, 5000).catch(() => focus());
      results.push([opener, way, back.row ? 'row' : `${back.tag} ${back.text}`]);
    }
  }
  equal(
    'after every way out the focus is back on the row of the document',
    results,
    results.map(([opener, way]) => [opener, way, 'row']),
  );

  // SIGTERM while editing, as a logout sends it: the edit is saved, then the shell ends.
  await openEditor();
  const shown = await typeByPointer(' 注销前');
  await control('DELETE', '/log');
  const shell = shellPid(children);
  check('the shell process is found', Boolean(shell), '');
  const sent = Date.now();
  process.kill(shell, 'SIGTERM');
  await until('the shell to end', () => !fs.existsSync(`/proc/${shell}`) || fs.readFileSync(`/proc/${shell}/stat`, 'utf8').split(') ')[1]?.startsWith('Z'), 15000);
  const took = Date.now() - sent;
  equal('SIGTERM while editing: the save reached the service, which holds the edit', [(await saves()).map((e) => e.status), await content(id)], [[200], shown]);
  check(`and the shell ended within the quit's bound (${took} ms)`, took < 8000, String(took));
}

// The shell the driver started: the child of WebKitWebDriver that runs the shell binary.
function shellPid(children) {
  const driver = children.find((c) => c.spawnargs[0] === 'WebKitWebDriver');
  if (!driver) return null;
  const pids = run('ps', ['-o', 'pid=', '--ppid', String(driver.pid)]).split('\n').map((p) => Number(p.trim())).filter(Boolean);
  return pids.find((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === shellBin;
    } catch {
      return false;
    }
  }) ?? null;
}

await runShellSuite('harbex-office-closing-e2e-', main);
