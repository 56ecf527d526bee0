// Figures of the scrolling benchmarks: percentiles of frame times and their printing.

/** The p-th percentile (nearest rank) of the values; 0 for none. */
export function pct(xs, p) {
  if (xs.length === 0) return 0;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
}

export const ms = (x) => `${x.toFixed(1)} ms`;
