// Debian's Chromium for the web suites, started the way every suite starts it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export { stepper } from './report.mjs';

export const CHROMIUM_EXECUTABLE = '/usr/bin/chromium';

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
  return chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, headless: true, args: CHROMIUM_ARGS, ...options });
}

/**
 * One browser context on a new, empty user-data folder of our own, for suites that need a
 * persistent context (its first page, launch options such as real scroll bars). Closing the
 * context removes the folder.
 */
export async function launchChromiumProfile(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'harbex-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM_EXECUTABLE,
      headless: true,
      args: CHROMIUM_ARGS,
      ...options,
    });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  const page = context.pages()[0] ?? (await context.newPage());
  return { context, page };
}

/**
 * Collects the page's uncaught errors and, with `console`, its console errors that `ignore`
 * does not excuse.
 */
export function pageErrors(page, { console: fromConsole = false, ignore = () => false } = {}) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  if (fromConsole) page.on('console', (m) => m.type() === 'error' && !ignore(m) && errors.push(m.text()));
  return errors;
}
