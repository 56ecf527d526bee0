// The location hash: keeping a deep link across a login redirect, clearing it without side
// effects, and reading the in-app deep links.

export const RETURN_HASH_KEY = 'harbex_mobile_return_hash';

export type AppHash =
  | { kind: 'notifications' }
  | { kind: 'node'; id: string }
  | { kind: 'comment'; nodeId: string; commentId: string };

// Private modes may refuse storage; the worst outcome is a lost deep link, never a blocked login.
function storage(): Storage | null {
  try {
    return typeof sessionStorage !== 'undefined' ? sessionStorage : null;
  } catch {
    return null;
  }
}

export function saveReturnHash(): void {
  const hash = location.hash;
  if (!hash) return;
  try {
    storage()?.setItem(RETURN_HASH_KEY, hash);
  } catch {
    // See storage().
  }
}

/** Restores a saved deep link once, unless the page already opened with a hash of its own. */
export function restoreReturnHash(): void {
  if (location.hash) return;
  let saved: string | null;
  try {
    const store = storage();
    saved = store?.getItem(RETURN_HASH_KEY) ?? null;
    if (!saved || !saved.startsWith('#')) return;
    store?.removeItem(RETURN_HASH_KEY);
  } catch {
    return;
  }
  location.hash = saved;
}

/** Never fires `hashchange`: the share-link and deep-link listeners react to that. */
export function clearLocationHash(): void {
  history.replaceState(null, '', `${location.pathname}${location.search}`);
}

/** The IM host validates its bridge calls against the entry address, so the hash goes first. */
export function lockZivedovirEntry(): void {
  saveReturnHash();
  if (location.hash) clearLocationHash();
}

const COMMENT_HASH = /^#\/comment\/(\d{1,20})\/(\d{1,20})$/;
const NODE_HASH = /^#\/node\/(\d{1,20})$/;

/** The hashes that open the notifications; either interface's page claims them all. */
export const NOTIFICATIONS_HASHES: readonly string[] = ['#/notifications', '#/notify'];

export function parseAppHash(hash: string = location.hash): AppHash | null {
  if (NOTIFICATIONS_HASHES.includes(hash)) return { kind: 'notifications' };
  const comment = COMMENT_HASH.exec(hash);
  if (comment) return { kind: 'comment', nodeId: comment[1], commentId: comment[2] };
  const node = NODE_HASH.exec(hash);
  if (node) return { kind: 'node', id: node[1] };
  return null;
}
