import { describe, expect, it } from "vitest";
import { appendBatch, appendLines, emptyTail, pushLine, tailText, type OutputTail } from "./outputTail";

const lines = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => ({ line: `l${from + i}`, stderr: false }));

describe("output tail", () => {
  it.each<[string, number[], number, string[], number]>([
    ["under the limit keeps all", [2, 1], 5, ["l0", "l1", "l2"], 0],
    ["over the limit keeps the newest and counts the rest", [4, 4], 5, ["l3", "l4", "l5", "l6", "l7"], 3],
    ["one batch larger than the limit", [9], 3, ["l6", "l7", "l8"], 6],
  ])("%s", (_name, batches, limit, kept, dropped) => {
    let tail = emptyTail;
    let next = 0;
    for (const size of batches) {
      tail = appendLines(tail, lines(next, next + size), limit);
      next += size;
    }
    expect(tail.lines.map((l) => l.line)).toEqual(kept);
    expect(tail.dropped).toBe(dropped);
  });

  it.each<[string, number, number, string]>([
    ["copies what is kept, one line per line", 3, 5, "l0\nl1\nl2"],
    ["says first how many earlier lines were not kept", 5, 2, "[3 earlier lines not kept]\nl3\nl4"],
  ])("%s", (_name, count, limit, text) => {
    expect(tailText(appendLines(emptyTail, lines(0, count), limit))).toBe(text);
  });

  it("bounds a waiting batch as the tail, and the tail it is laid onto counts every line let go", () => {
    const batch: OutputTail = { lines: [], dropped: 0 };
    for (const line of lines(0, 25)) {
      pushLine(batch, line, 4);
      expect(batch.lines.length).toBeLessThan(8);
    }
    expect(batch.lines.length + batch.dropped).toBe(25);
    const tail = appendBatch(appendLines(emptyTail, lines(100, 102), 4), batch, 4);
    expect(tail.lines.map((l) => l.line)).toEqual(["l21", "l22", "l23", "l24"]);
    expect(tail.dropped).toBe(23);
  });
});
