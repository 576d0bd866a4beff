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

export const tailText = (tail: OutputTail) => tail.lines.map((l) => l.line).join("\n");
