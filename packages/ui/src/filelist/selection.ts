// What a click on a node means: range, toggle, double click (open) or a single click, with the
// memory of the last clicks that the list keeps between events.

export const DOUBLE_CLICK_MS = 400;
export const REOPEN_GUARD_MS = 320;
export const HINT_WINDOW_MS = 2500;
export const HINT_CLICKS = 3;

export type ListVariant = 'files' | 'trash';

export interface ClickMemory {
  anchor: string | null;
  lastOpen: number;
  click: { id: string; count: number; time: number } | null;
}

export function newClickMemory(): ClickMemory {
  return { anchor: null, lastOpen: Number.NEGATIVE_INFINITY, click: null };
}

export interface ClickInput {
  id: string;
  order: readonly string[];
  checked: ReadonlySet<string>;
  shift: boolean;
  mod: boolean;
  variant: ListVariant;
  now: number;
}

export interface ClickResult {
  /** The new whole selection, when it changes as a whole. */
  selection?: Set<string>;
  /** One id to switch. */
  toggle?: string;
  open?: boolean;
  /** Three single clicks in a row: tell the user to double-click. */
  hint?: boolean;
}

export function decideClick(mem: ClickMemory, input: ClickInput): ClickResult {
  const { id, order, checked, shift, mod, variant, now } = input;
  if (shift && mem.anchor !== null) {
    const a = order.indexOf(mem.anchor);
    const b = order.indexOf(id);
    if (a >= 0 && b >= 0) {
      const range = order.slice(Math.min(a, b), Math.max(a, b) + 1);
      return { selection: mod ? new Set([...checked, ...range]) : new Set(range) };
    }
  }
  mem.anchor = id;
  if (mod) return { toggle: id };
  const onlyThis = checked.size === 1 && checked.has(id);
  const rec = mem.click;
  if (variant === 'files' && rec && rec.id === id && rec.count >= 1 && now - rec.time <= DOUBLE_CLICK_MS) {
    mem.click = { id, count: 0, time: now };
    // Entering a folder puts a child under the pointer; a quick second double click must not open it.
    const open = now - mem.lastOpen >= REOPEN_GUARD_MS;
    if (open) mem.lastOpen = now;
    return { selection: onlyThis ? undefined : new Set([id]), open };
  }
  const selection = onlyThis ? new Set<string>() : new Set([id]);
  if (variant !== 'files') {
    mem.click = null;
    return { selection };
  }
  let count = rec && rec.id === id && now - rec.time <= HINT_WINDOW_MS ? rec.count + 1 : 1;
  const hint = count >= HINT_CLICKS;
  if (hint) count = 0;
  mem.click = { id, count, time: now };
  return { selection, hint };
}
