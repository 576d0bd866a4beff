// The figures of the usage tab, from the counts the native side keeps.

export interface TokenCounts {
  input?: number;
  cacheRead?: number;
  cacheCreation?: number;
}

// Millions with two decimals from 1,000,000 up, thousands with one from 1,000
// up, else the plain number; a missing count is 0.
export function formatTokens(count: number | null | undefined): string {
  const n = count ?? 0;
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(2)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}k`;
  return String(n);
}

// Everything sent in: fresh input plus cache reads and cache writes.
export function totalIn({ input = 0, cacheRead = 0, cacheCreation = 0 }: TokenCounts): number {
  return input + cacheRead + cacheCreation;
}

// Cache reads as a whole percentage of everything sent in; 0 when nothing was.
export function cacheHitRate(counts: TokenCounts): number {
  const total = totalIn(counts);
  return total === 0 ? 0 : Math.round(((counts.cacheRead ?? 0) / total) * 100);
}
