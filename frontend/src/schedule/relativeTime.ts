const MINUTE = 60_000;

// The unit is chosen after rounding, so an interval never reads "60m" or "24h".
function rounded(ms: number): string {
  const minutes = Math.round(ms / MINUTE);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.round(ms / (60 * MINUTE));
  if (hours < 24) return `${hours}h`;
  return `${Math.round(ms / (24 * 60 * MINUTE))}d`;
}

export function untilText(at: string, now: number): string {
  const ms = Date.parse(at) - now;
  return ms <= 0 ? "now" : `in ${rounded(ms)}`;
}

export function agoText(at: string, now: number): string {
  const ms = now - Date.parse(at);
  return ms < MINUTE ? "just now" : `${rounded(ms)} ago`;
}
