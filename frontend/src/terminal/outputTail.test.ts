import { describe, expect, it } from "vitest";
import { appendLines, emptyTail, tailText } from "./outputTail";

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

  it("copies what is kept, one line per line", () => {
    expect(tailText(appendLines(emptyTail, lines(0, 3), 2))).toBe("l1\nl2");
  });
});
