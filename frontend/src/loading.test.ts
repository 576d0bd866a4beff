import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The loading page's own script, run against its own markup.
const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "index.html"), "utf8");
const inlineScript = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
const bodyMarkup = /<body>([\s\S]*?)<script/.exec(page)?.[1] ?? "";

describe("loading page", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = bodyMarkup;
    delete (window as { global?: unknown }).global;
  });

  it("has exactly one inline script", () => {
    expect(inlineScript).toHaveLength(1);
  });

  it("fades the spinner out 100 ms after parsing and removes it 300 ms later", () => {
    new Function(inlineScript[0])();
    const loading = () => document.getElementById("loading");
    expect(loading()?.textContent).toContain("Starting Vestrel...");
    expect(document.getElementById("root")?.childElementCount).toBe(0);

    document.dispatchEvent(new Event("DOMContentLoaded"));
    vi.advanceTimersByTime(99);
    expect(loading()?.style.opacity).toBe("");
    vi.advanceTimersByTime(1);
    expect(loading()?.style.opacity).toBe("0");
    expect(loading()?.style.transition).toBe("opacity 0.3s ease");
    vi.advanceTimersByTime(299);
    expect(loading()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(loading()).toBeNull();
  });

  it("defines the page global `global` only when it is missing", () => {
    new Function(inlineScript[0])();
    expect((window as { global?: unknown }).global).toBe(window);

    const existing = {};
    (window as { global?: unknown }).global = existing;
    new Function(inlineScript[0])();
    expect((window as { global?: unknown }).global).toBe(existing);
  });
});
