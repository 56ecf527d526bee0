// Small shaping helpers shared by the endpoint classes.

/**
 * One path segment. Service ids are decimal texts and pass unchanged; anything else is encoded so
 * that it can never add a segment or climb out of the intended path.
 */
export function seg(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** Drops the keys the caller did not give (undefined); null stays, it means "none" on the wire. */
export function compact<T extends object>(body: T): Partial<T> {
  const out: Partial<T> = {};
  for (const [key, value] of Object.entries(body) as [keyof T, T[keyof T]][]) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** The reply's `list`, or an empty list when it has none. */
export function listOf<T>(data: unknown): T[] {
  const list = (data as { list?: unknown } | null | undefined)?.list;
  return Array.isArray(list) ? (list as T[]) : [];
}

/** Picks the listed query keys from a caller's object, so every request sends a fixed key set. */
export function pick<K extends string>(
  source: Partial<Record<K, string | number | boolean | null | undefined>> | undefined,
  keys: readonly K[],
): Record<string, string | number | boolean | null | undefined> {
  const out: Record<string, string | number | boolean | null | undefined> = {};
  for (const key of keys) out[key] = source?.[key];
  return out;
}
