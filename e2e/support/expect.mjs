// Checks on what a page draws, made while the page may still be drawing it. A busy machine draws
// late: a count or a text read once right after some other event sees the page half-way, so each
// check here polls until it holds and fails, once its time is up, with what it saw last.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';

/** As long as Playwright's own waits (`waitFor`, clicks) give a page to get there. */
export const PAGE_WAIT_MS = 30000;

/**
 * Runs `check` (an async function that asserts) until it passes, and answers what it returned;
 * once `timeout` has passed, its last failure is thrown.
 */
export async function eventually(check, { timeout = PAGE_WAIT_MS, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() >= end) throw error;
    }
    await sleep(interval);
  }
}

/** The locator matches `count` elements, now or once the page has drawn them. */
export function expectCount(locator, count, message = `${locator} count`) {
  return eventually(async () => assert.equal(await locator.count(), count, message));
}

/** The element's text is `expected` (or matches it, a RegExp); answers the text. */
export function expectText(locator, expected, message = `${locator} text`) {
  return eventually(async () => {
    // A short read: the element may not be there yet, and the poll is what waits.
    const text = await locator.textContent({ timeout: 1000 });
    if (expected instanceof RegExp) assert.match(text ?? '', expected, message);
    else assert.equal(text, expected, message);
    return text;
  });
}

/** The elements' texts, in order, are `expected`. */
export function expectTexts(locator, expected, message = `${locator} texts`) {
  return eventually(async () => assert.deepEqual(await locator.allTextContents(), expected, message));
}

/** The element's attribute is `expected` (null: absent, or a RegExp it matches). */
export function expectAttribute(locator, name, expected, message = `${locator} [${name}]`) {
  return eventually(async () => {
    const value = await locator.getAttribute(name, { timeout: 1000 });
    if (expected instanceof RegExp) assert.match(value ?? '', expected, message);
    else assert.equal(value, expected, message);
    return value;
  });
}

/**
 * Polls `probe` until its value deep-equals `expected` or the time is up, and answers the last
 * value it saw: for a suite that reports values itself (`equal`, `check`).
 */
export async function settled(probe, expected, { timeout = PAGE_WAIT_MS, interval = 50 } = {}) {
  let last;
  await eventually(
    async () => {
      last = await probe();
      assert.deepEqual(last, expected);
    },
    { timeout, interval },
  ).catch(() => undefined);
  return last;
}
