import { afterEach, describe, expect, it, vi } from "vitest";
import { forwardLogRecord } from "./logForwarder";

describe("native log records in the console", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [1, "log"],
    [2, "debug"],
    [3, "info"],
    [4, "warn"],
    [5, "error"],
  ] as const)("level %i goes to console.%s without terminal colours", (level, method) => {
    const write = vi.spyOn(console, method).mockImplementation(() => {});
    forwardLogRecord({ level, message: "\u001b[32m[Vestrel::startup]\u001b[0m ready" });
    expect(write).toHaveBeenCalledWith("[Vestrel::startup] ready");
  });

  it("refuses an unknown level", () => {
    expect(() => forwardLogRecord({ level: 9, message: "x" })).toThrow("unknown log level 9");
  });
});
