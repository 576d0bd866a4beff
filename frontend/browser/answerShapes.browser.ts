import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS } from "../src/frame/settingsRecord";
import { BUILT_ANSWERS } from "./builtAnswers";

// Keys and JSON types, with a list described by its first element.
function shapeOf(value: unknown): unknown {
  if (value === null) return "null";
  if (Array.isArray(value)) return value.length ? [shapeOf(value[0])] : [];
  if (typeof value === "object") {
    return Object.fromEntries(Object.entries(value as object).map(([k, v]) => [k, shapeOf(v)]).sort(([a], [b]) => String(a).localeCompare(String(b))));
  }
  return typeof value;
}

function invokeReal(dataDir: string, name: string, args: unknown): unknown {
  const tool = process.env.VESTREL_INVOKE;
  if (!tool) throw new Error("VESTREL_INVOKE is not set; the contract tests run from ctest");
  const out = execFileSync(tool, ["--data-dir", dataDir, name, JSON.stringify(args)], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, HOME: dataDir, XDG_DATA_HOME: dataDir },
  });
  return JSON.parse(out);
}

describe("the stand-in answers as the native side does", () => {
  it("for the settings commands, on a seeded database", () => {
    const dataDir = mkdtempSync(join(tmpdir(), "vestrel-answers-"));
    try {
      // The page's own update seeds the rows, and must itself be accepted.
      const saved = invokeReal(dataDir, "update_settings", { settings: DEFAULT_SETTINGS });
      expect(shapeOf(saved)).toEqual(shapeOf(BUILT_ANSWERS.update_settings.value));
      const rows = invokeReal(dataDir, "get_latest_settings", {});
      expect((rows as unknown[]).length).toBeGreaterThan(0);
      expect(shapeOf(rows)).toEqual(shapeOf(BUILT_ANSWERS.get_latest_settings.value));
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
