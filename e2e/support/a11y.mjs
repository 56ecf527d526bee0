// Accessibility checks the suites share: axe-core run in the page, and a keyboard walk of one
// dialog (focus moves in, Tab stays inside, Escape closes, focus goes back to the opener).
/* global window, document, getComputedStyle, NodeFilter -- page.evaluate callbacks run in the page */
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { repo } from './repo.mjs';

const require = createRequire(`${repo}/package.json`);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/**
 * The theme's own colours (brand blue, greys) fall short of 4.5:1 and stay as they are; every
 * other serious or critical finding is a fault.
 */
const EXCUSED = new Set(['color-contrast']);
const BLOCKING = new Set(['critical', 'serious']);

/** Runs axe on the whole page (label-content-name-mismatch is off by default and turned on). */
export async function axeRun(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      resultTypes: ['violations'],
      rules: { 'label-content-name-mismatch': { enabled: true } },
    });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 160) })),
    }));
  });
}

export function blockingOf(violations) {
  return violations.filter((v) => BLOCKING.has(v.impact) && !EXCUSED.has(v.id));
}

/**
 * Collects axe results per screen; `report()` prints the table of counts (every impact, so the
 * moderate ones are seen too) and answers the screens with blocking findings.
 */
export function axeLedger() {
  const rows = [];
  return {
    async check(page, screen) {
      const violations = await axeRun(page);
      const blocking = blockingOf(violations);
      const count = (impacts) => violations.filter((v) => impacts.includes(v.impact)).reduce((n, v) => n + v.nodes.length, 0);
      rows.push({
        screen,
        critical: count(['critical']),
        serious: count(['serious']),
        blocking: blocking.reduce((n, v) => n + v.nodes.length, 0),
        moderate: count(['moderate', 'minor']),
        rules: violations.map((v) => `${v.id}×${v.nodes.length}`).join(' '),
        detail: blocking,
      });
      return blocking;
    },
    report() {
      console.log('\naxe per screen (nodes): critical / serious / blocking (serious+critical without color-contrast) / moderate+minor');
      for (const r of rows) console.log(`  ${r.screen.padEnd(34)} ${r.critical} / ${r.serious} / ${r.blocking} / ${r.moderate}   ${r.rules}`);
      return rows.filter((r) => r.blocking > 0);
    },
  };
}

/** A short description of the focused element, to compare and to print. */
export function focusedInfo(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { tag: 'body', inDialog: false, text: '' };
    const layer = el.closest('[role="dialog"], [role="alertdialog"]');
    return {
      tag: el.tagName.toLowerCase(),
      text: (el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40),
      inDialog: !!layer,
      dialog: layer?.getAttribute('aria-label') ?? '',
    };
  });
}

/** Marks the focused element so that the walk can tell whether focus came back to it. */
export async function markFocused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return false;
    el.setAttribute('data-a11y-opener', '1');
    return true;
  });
}

async function focusIsOpener(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    const opener = document.querySelector('[data-a11y-opener]');
    const same = !!opener && el === opener;
    opener?.removeAttribute('data-a11y-opener');
    return same;
  });
}

/** Whether focus is inside the top dialog named `name` (the last one in the document). */
async function focusInside(page, name) {
  return page.evaluate((label) => {
    const layers = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].filter((d) => d.getAttribute('aria-label') === label);
    const top = layers[layers.length - 1];
    return !!top && top.contains(document.activeElement);
  }, name);
}

/**
 * One row of the keyboard table. `open(page)` puts focus on the opener and opens the dialog from
 * the keyboard; `dialog` is its accessible name. Escape must close it unless `closable` is false
 * (then `close(page)` closes it another way) and focus must return to the element focused when
 * `open` pressed its key (marked by `open` through `markFocused`).
 */
export async function keyboardWalk(page, { dialog, open, closable = true, close, tabs = 12 }) {
  const row = { dialog, focusIn: false, trapped: false, escape: false, returned: false, note: '' };
  try {
    await open(page);
    const box = page.getByRole('dialog', { name: dialog, exact: true }).last();
    await box.waitFor({ timeout: 5000 });
    await page.waitForFunction((label) => {
      const layers = [...document.querySelectorAll('[role="dialog"]')].filter((d) => d.getAttribute('aria-label') === label);
      return layers.length > 0 && layers[layers.length - 1].contains(document.activeElement);
    }, dialog, { timeout: 2000 }).catch(() => undefined);
    row.focusIn = await focusInside(page, dialog);
    let inside = true;
    for (let i = 0; i < tabs && inside; i += 1) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      inside = await focusInside(page, dialog);
    }
    row.trapped = inside;
    if (closable) {
      // Focus back on the dialog's own frame, away from any field that takes Escape itself.
      await page.keyboard.press('Escape');
      row.escape = await box.waitFor({ state: 'detached', timeout: 2000 }).then(
        () => true,
        () => false,
      );
    }
    if (!row.escape) {
      if (close) await close(page);
      else if (await box.count()) await box.getByRole('button', { name: /^(取消|关闭)$/ }).first().click();
      await box.waitFor({ state: 'detached', timeout: 3000 });
    }
    await page.waitForFunction(() => document.activeElement && document.activeElement !== document.body, null, { timeout: 1500 }).catch(() => undefined);
    row.returned = await focusIsOpener(page);
    if (!row.returned) row.note = `focus on ${JSON.stringify(await focusedInfo(page))}`;
  } catch (error) {
    row.note = String(error.message ?? error).split('\n')[0].slice(0, 120);
  }
  if (!closable) row.escape = null;
  return row;
}

/** Prints the keyboard table; answers the rows that failed a check. */
export function printKeyboardTable(rows) {
  const mark = (v) => (v === null ? '—' : v ? 'yes' : 'NO');
  console.log('\nkeyboard: dialog | focus in | trapped | Escape closes | focus returned');
  for (const r of rows) {
    console.log(`  ${r.dialog.padEnd(20)} | ${mark(r.focusIn)} | ${mark(r.trapped)} | ${mark(r.escape)} | ${mark(r.returned)}${r.note ? `   (${r.note})` : ''}`);
  }
  return rows.filter((r) => !r.focusIn || !r.trapped || r.escape === false || !r.returned);
}

/** Polls `fn(arg)` in the page until it holds; answers false when it never does within `ms`. */
async function until(page, fn, arg, ms = 2000) {
  return page.waitForFunction(fn, arg, { timeout: ms }).then(
    () => true,
    () => false,
  );
}

/** Focus is back on `handle` and no choice list is open. */
const backOnButton = (page, handle) => until(page, (el) => document.activeElement === el && !document.querySelector('[role="listbox"]'), handle);

/**
 * One row of the choice-list table: a `Select` worked by keyboard alone. From its focused
 * `button`: Enter opens the list with focus on the chosen option (inside the dialog named
 * `layer` when it has one), Escape and Tab each close the list with focus back on the button
 * (the dialog stays), and End, Home and the arrows reach `choose`, which Enter picks.
 */
export async function choiceListWalk(page, { list, button, choose, layer = null }) {
  const row = { list, onChosen: false, inLayer: layer ? false : null, escape: false, tab: false, arrows: false, picked: false, note: '' };
  try {
    const handle = await button.elementHandle();
    const open = async () => {
      await button.focus();
      await page.keyboard.press('Enter');
      return until(page, () => document.activeElement?.getAttribute('role') === 'option');
    };
    if (await open()) {
      row.onChosen = await page.evaluate(() => document.activeElement?.getAttribute('aria-selected') === 'true');
      if (layer) {
        row.inLayer = await page.evaluate((name) => document.activeElement?.closest('[role="dialog"]')?.getAttribute('aria-label') === name, layer);
      }
    }
    await page.keyboard.press('Escape');
    const dialogStays = (name) => !name || [...document.querySelectorAll('[role="dialog"]')].some((d) => d.getAttribute('aria-label') === name);
    row.escape = (await backOnButton(page, handle)) && (await page.evaluate(dialogStays, layer));
    if (await open()) {
      await page.keyboard.press('Tab');
      row.tab = await backOnButton(page, handle);
    }
    if (await open()) {
      await page.keyboard.press('End');
      const atEnd = await until(page, () => {
        const all = [...document.querySelectorAll('[role="option"]')];
        return all.length > 0 && document.activeElement === all[all.length - 1];
      });
      await page.keyboard.press('Home');
      const atHome = await until(page, () => document.activeElement === document.querySelector('[role="option"]'));
      for (let i = 0; i < 12 && (await focusedInfo(page)).text !== choose; i += 1) await page.keyboard.press('ArrowDown');
      row.arrows = atEnd && atHome && (await focusedInfo(page)).text === choose;
      await page.keyboard.press('Enter');
      row.picked = await until(page, ([el, label]) => document.activeElement === el && el.textContent.includes(label) && !document.querySelector('[role="listbox"]'), [handle, choose]);
    }
    if (!row.picked) row.note = `focus on ${JSON.stringify(await focusedInfo(page))}`;
  } catch (error) {
    row.note = String(error.message ?? error).split('\n')[0].slice(0, 120);
  }
  return row;
}

/** Prints the choice-list table; answers the rows that failed a check. */
export function printChoiceTable(rows) {
  const mark = (v) => (v === null ? '—' : v ? 'yes' : 'NO');
  console.log('\nchoice lists: list | focus on chosen | in the dialog | Escape back | Tab back | Home/End/arrows | Enter picks');
  for (const r of rows) {
    console.log(`  ${r.list.padEnd(20)} | ${mark(r.onChosen)} | ${mark(r.inLayer)} | ${mark(r.escape)} | ${mark(r.tab)} | ${mark(r.arrows)} | ${mark(r.picked)}${r.note ? `   (${r.note})` : ''}`);
  }
  return rows.filter((r) => !r.onChosen || r.inLayer === false || !r.escape || !r.tab || !r.arrows || !r.picked);
}

/**
 * A pop-up menu worked by keyboard from its focused `button`: Enter puts focus on its first
 * entry, the arrows move, Escape and Tab each close it with focus back on the button.
 */
export async function menuWalk(page, { menu, button }) {
  const row = { menu, firstEntry: false, arrows: false, escape: false, tab: false, note: '' };
  try {
    const handle = await button.elementHandle();
    const open = async () => {
      await button.focus();
      await page.keyboard.press('Enter');
      return until(page, (name) => {
        const m = [...document.querySelectorAll('[role="menu"]')].find((x) => x.getAttribute('aria-label') === name);
        return !!m && document.activeElement === m.querySelector('[role="menuitem"]');
      }, menu);
    };
    const closedOnButton = () =>
      until(page, ([el, name]) => document.activeElement === el && ![...document.querySelectorAll('[role="menu"]')].some((x) => x.getAttribute('aria-label') === name), [handle, menu]);
    row.firstEntry = await open();
    const first = await focusedInfo(page);
    await page.keyboard.press('ArrowDown');
    row.arrows = await until(page, (text) => document.activeElement?.getAttribute('role') === 'menuitem' && (document.activeElement.getAttribute('aria-label') || document.activeElement.textContent).trim().slice(0, 40) !== text, first.text);
    await page.keyboard.press('Escape');
    row.escape = await closedOnButton();
    await open();
    await page.keyboard.press('Tab');
    row.tab = await closedOnButton();
  } catch (error) {
    row.note = String(error.message ?? error).split('\n')[0].slice(0, 120);
  }
  return row;
}

/** Whether the focused element draws a focus ring (an outline or a ring of box shadow). */
export function focusRingShown(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return false;
    const s = getComputedStyle(el);
    return (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) || (s.boxShadow !== 'none' && s.boxShadow !== '');
  });
}

/**
 * What cuts the focused element's outline: the first ancestor that clips its content (overflow
 * other than visible) while the ring reaches past the ancestor's padding box, where it is not
 * drawn. Answers that ancestor's description, or null when the ring is drawn whole.
 */
export function focusRingClippedBy(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'nothing is focused';
    const s = getComputedStyle(el);
    const out = s.outlineStyle === 'none' ? 0 : parseFloat(s.outlineOffset) + parseFloat(s.outlineWidth);
    const r = el.getBoundingClientRect();
    for (let up = el.parentElement; up; up = up.parentElement) {
      const o = getComputedStyle(up);
      if (o.overflowX === 'visible' && o.overflowY === 'visible') continue;
      const b = up.getBoundingClientRect();
      const left = b.left + up.clientLeft;
      const top = b.top + up.clientTop;
      const cut = r.left - out < left - 0.5 || r.top - out < top - 0.5 || r.right + out > left + up.clientWidth + 0.5 || r.bottom + out > top + up.clientHeight + 0.5;
      if (cut) return `${up.tagName.toLowerCase()}.${String(up.className).trim().split(/\s+/).join('.')}`;
    }
    return null;
  });
}

/** Whether the focus is inside the element `selector` matches (the last of them), not on the page. */
export function focusWithin(page, selector) {
  return page.evaluate((sel) => {
    const all = document.querySelectorAll(sel);
    const layer = all[all.length - 1];
    return !!layer && document.activeElement !== document.body && layer.contains(document.activeElement);
  }, selector);
}

// The direction controls that reorder what follows them: embeddings and overrides, isolates, the
// marks LRM, RLM and ALM. A name from the service that holds one must be drawn with it shown.
const DIRECTION_CONTROL = /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/;

/**
 * Every text the page draws or names that holds a raw direction control, or that holds one of
 * `collapsed` (a name's text with its run of blanks folded into one): text nodes, `title`,
 * `aria-label`, `placeholder` and the document's title, outside input fields, and every name
 * and description of the accessibility tree (read through the DevTools protocol, which gives the
 * computed names as a screen reader gets them; playwright's own snapshot folds blanks itself).
 * Each finding is `{ where, text }`.
 */
export async function rawNameFindings(page, { collapsed = [] } = {}) {
  const wrong = (text) => DIRECTION_CONTROL.test(text) || collapsed.some((c) => text.replace(/\u00a0/g, ' ').includes(c));
  const drawn = await page.evaluate((source) => {
    const control = new RegExp(source.control);
    const folded = source.collapsed;
    const bad = (text) => control.test(text) || folded.some((c) => text.replace(/\u00a0/g, ' ').includes(c));
    const field = (el) => !!el?.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], script, style, noscript');
    const out = [];
    const describe = (el) => `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''}`;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!field(node.parentElement) && bad(node.data)) out.push({ where: `text in ${describe(node.parentElement)}`, text: node.data });
    }
    for (const el of document.body.querySelectorAll('[title], [aria-label], [placeholder], [aria-valuetext]')) {
      if (field(el) && el.tagName !== 'INPUT' && el.tagName !== 'TEXTAREA') continue;
      for (const attr of ['title', 'aria-label', 'placeholder', 'aria-valuetext']) {
        const value = el.getAttribute(attr);
        if (value && bad(value)) out.push({ where: `${attr} of ${describe(el)}`, text: value });
      }
    }
    if (bad(document.title)) out.push({ where: 'document title', text: document.title });
    return out;
  }, { control: DIRECTION_CONTROL.source, collapsed });
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    // A field's value is what the user types or keeps, not a drawn name: what lies inside one is
    // left out, as are the line boxes that repeat each text in pieces.
    const fields = new Set(['textbox', 'searchbox', 'TextField']);
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const inField = (node) => {
      for (let up = byId.get(node.parentId); up; up = byId.get(up.parentId)) if (fields.has(up.role?.value)) return true;
      return false;
    };
    const named = [];
    for (const node of nodes) {
      if (node.ignored || node.role?.value === 'InlineTextBox' || inField(node)) continue;
      for (const key of ['name', 'description']) {
        const text = node[key]?.value;
        if (typeof text === 'string' && wrong(text)) named.push({ where: `${key} of ${node.role?.value}`, text });
      }
    }
    return [...drawn, ...named];
  } finally {
    await cdp.detach();
  }
}
