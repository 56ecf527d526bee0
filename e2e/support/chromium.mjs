// Debian's Chromium for the web suites, started the way every suite starts it, and a step
// runner that stops at the first failure and reports each step.
import { chromium } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** playwright-core gives every launch a fresh, empty profile of its own. */
export function launchChromium(options = {}) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS, ...options });
}

/** Steps run in order; after a failure the rest are reported as skipped. */
export function stepper() {
  const results = [];
  let failed = false;
  async function step(name, fn) {
    if (failed) {
      console.log(`skip ${name}`);
      results.push([name, false]);
      return;
    }
    try {
      await fn();
      results.push([name, true]);
      console.log(`ok   ${name}`);
    } catch (e) {
      failed = true;
      results.push([name, false]);
      console.log(`FAIL ${name}\n     ${(e && e.stack) || e}`);
    }
  }
  function finish() {
    const bad = results.filter(([, ok]) => !ok);
    console.log(`${results.length - bad.length}/${results.length} passed`);
    return bad.length ? 1 : 0;
  }
  return { step, finish };
}
