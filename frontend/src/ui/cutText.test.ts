import { describe, expect, it } from "vitest";
import { cutText } from "./cutText";

describe("cutText", () => {
  it.each<[string, string, number, number, string]>([
    ["at the limit stays whole", "a".repeat(40), 40, 40, "a".repeat(40)],
    ["over the limit keeps the limit plus the marker", "a".repeat(45), 40, 40, `${"a".repeat(40)}...`],
    ["keeps fewer than the limit when asked", "b".repeat(101), 100, 97, `${"b".repeat(97)}...`],
    ["counts an emoji as one character and never splits it", "😀".repeat(5), 3, 3, "😀😀😀..."],
  ])("%s", (_name, text, limit, keep, expected) => {
    expect(cutText(text, limit, "...", keep)).toBe(expected);
  });
});
