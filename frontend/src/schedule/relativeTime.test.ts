import { describe, expect, it } from "vitest";
import { agoText, untilText } from "./relativeTime";

const NOW = Date.parse("2026-06-01T12:00:00Z");
const at = (ms: number) => new Date(NOW + ms).toISOString();
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe("time until the next run", () => {
  it.each([
    ["past", -5 * M, "now"],
    ["this instant", 0, "now"],
    ["20 s", 20 * S, "in 0m"],
    ["31 s", 31 * S, "in 1m"],
    ["59 min 29 s", 59 * M + 29 * S, "in 59m"],
    ["59 min 30 s", 59 * M + 30 * S, "in 1h"],
    ["89 min", 89 * M, "in 1h"],
    ["90 min", 90 * M, "in 2h"],
    ["23 h 29 min", 23 * H + 29 * M, "in 23h"],
    ["23 h 30 min", 23 * H + 30 * M, "in 1d"],
    ["2.5 days", 2.5 * D, "in 3d"],
  ])("%s", (_name, ms, text) => {
    expect(untilText(at(ms), NOW)).toBe(text);
  });
});

describe("time since a run finished", () => {
  it.each([
    ["a clock ahead of ours", -10 * S, "just now"],
    ["59 s", 59 * S, "just now"],
    ["1 min", M, "1m ago"],
    ["59 min 29 s", 59 * M + 29 * S, "59m ago"],
    ["59 min 30 s", 59 * M + 30 * S, "1h ago"],
    ["5 h 40 min", 5 * H + 40 * M, "6h ago"],
    ["23 h 30 min", 23 * H + 30 * M, "1d ago"],
    ["9 days", 9 * D, "9d ago"],
  ])("%s", (_name, ms, text) => {
    expect(agoText(at(-ms), NOW)).toBe(text);
  });
});
