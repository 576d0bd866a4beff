// The lines of one process as its pane keeps them: a bounded tail, so a chatty
// process cannot grow the page without limit, and a count of those let go.

export interface OutputLine {
  line: string;
  stderr: boolean;
}

export interface OutputTail {
  lines: OutputLine[];
  dropped: number;
}

export const TAIL_LIMIT = 5000;

export const emptyTail: OutputTail = { lines: [], dropped: 0 };

export function appendLines(tail: OutputTail, added: OutputLine[], limit = TAIL_LIMIT): OutputTail {
  if (added.length === 0) return tail;
  const all = tail.lines.concat(added);
  const over = Math.max(0, all.length - limit);
  return { lines: over ? all.slice(over) : all, dropped: tail.dropped + over };
}

// Adds one line to a batch waiting for the next render, bounded as the tail is:
// the oldest half goes only once the batch holds twice the limit, so a line
// costs constant time on average.
export function pushLine(batch: OutputTail, line: OutputLine, limit = TAIL_LIMIT): void {
  batch.lines.push(line);
  if (batch.lines.length < 2 * limit) return;
  const over = batch.lines.length - limit;
  batch.lines.splice(0, over);
  batch.dropped += over;
}

// A waiting batch laid onto the tail.
export function appendBatch(tail: OutputTail, batch: OutputTail, limit = TAIL_LIMIT): OutputTail {
  const appended = appendLines(tail, batch.lines, limit);
  return batch.dropped ? { ...appended, dropped: appended.dropped + batch.dropped } : appended;
}

// What Copy puts on the clipboard: the kept lines, after a first line saying
// how many earlier ones were let go.
export function tailText(tail: OutputTail): string {
  const kept = tail.lines.map((l) => l.line).join("\n");
  return tail.dropped > 0 ? `[${tail.dropped} earlier lines not kept]\n${kept}` : kept;
}
