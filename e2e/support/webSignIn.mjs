// Signing in to the web client the way a user does: the login screen's e-mail, password and
// "登录", on the fake cloud service's own origin.
import { DEMO } from './servers.mjs';

/** Fills the login screen; `before` runs with the form filled, before "登录" is pressed. */
export async function signInWeb(page, cloud, { email = DEMO.email, password = DEMO.password, before } = {}) {
  await page.goto(`${cloud.origin}/harbex/`);
  await page.getByLabel('邮箱').fill(email);
  await page.locator('input[autocomplete="current-password"]').fill(password);
  await before?.();
  await page.getByRole('button', { name: '登录', exact: true }).click();
}

/** The top bar's bell, whose name carries the unread count its badge shows ("通知 120 条未读"). */
export const bellButton = (page) => page.locator('.topbar').getByRole('button', { name: /^通知( \d+ 条未读)?$/ });
