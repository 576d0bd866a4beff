// Cuts count characters (code points), so a cut never splits a surrogate pair
// and an emoji is never left half drawn.
export function characterCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

// The first `keep` characters plus `marker` when the text has more than `limit`.
export function cutText(text: string, limit: number, marker: string, keep = limit): string {
  if (characterCount(text) <= limit) return text;
  return Array.from(text).slice(0, keep).join("") + marker;
}
