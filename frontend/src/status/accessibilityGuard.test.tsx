import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle } from "../testing/render";

// The guard remembers for the page's life that monitoring started, so every
// test loads it afresh.
async function freshGuard() {
  vi.resetModules();
  return (await import("./AccessibilityGuard")).AccessibilityGuard;
}

describe("the accessibility guard", () => {
  let fake: FakeNative;
  let answers: unknown[];
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
    answers = [];
    fake = installFakeNative({
      check_accessibility_permissions: () => {
        const next = answers.length > 1 ? answers.shift() : answers[0];
        if (next instanceof Error) throw next.message;
        return next;
      },
      start_keyboard_monitoring: { value: "started" },
    });
  });
  afterEach(() => {
    fake.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const second = () => act(async () => void vi.advanceTimersByTime(1000));

  it("starts monitoring once, however often permission is granted or the guard mounts", async () => {
    const AccessibilityGuard = await freshGuard();
    answers = [true];
    const granted = vi.fn();
    const first = await render(<AccessibilityGuard modal onGranted={granted} />);
    await settle();
    await second();
    await second();
    await first.unmount();
    const again = await render(<AccessibilityGuard modal />);
    await settle();
    await second();
    expect(fake.callsOf("start_keyboard_monitoring")).toHaveLength(1);
    expect(granted.mock.calls.length).toBeGreaterThanOrEqual(3);
    expect(again.container.innerHTML).toBe("");
    await again.unmount();
  });

  it("shows the check until the first answer", async () => {
    const AccessibilityGuard = await freshGuard();
    fake.answer("check_accessibility_permissions", { never: true });
    const view = await render(<AccessibilityGuard modal />);
    expect(view.container.textContent).toBe(" Checking accessibility permissions...");
    await view.unmount();
  });

  it("reopens the setup at the next missing answer after 'I'll do this later'", async () => {
    const AccessibilityGuard = await freshGuard();
    answers = [false];
    const view = await render(<AccessibilityGuard modal />);
    await settle();
    const dialog = () => view.container.querySelector("[role=dialog]");
    expect(dialog()?.getAttribute("aria-label")).toBe("Setup Required");
    const later = [...view.container.querySelectorAll("button")].find((b) => b.textContent === "I'll do this later");
    await act(async () => later?.click());
    expect(dialog()).toBeNull();
    await second();
    expect(dialog()).not.toBeNull();
    // A click outside and Escape leave it open.
    await act(async () => view.container.querySelector(".modal__backdrop")?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    await act(async () => dialog()?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(dialog()).not.toBeNull();
    expect(fake.callsOf("start_keyboard_monitoring")).toEqual([]);
    await view.unmount();
  });

  it("opens nothing when the check fails, nor in its plain form", async () => {
    const AccessibilityGuard = await freshGuard();
    answers = [new Error("no desktop")];
    const failing = await render(<AccessibilityGuard modal />);
    await settle();
    await second();
    expect(failing.container.innerHTML).toBe("");
    expect(console.error).toHaveBeenCalledWith("Failed to check accessibility permissions:", "no desktop");
    await failing.unmount();
    answers = [false];
    const plain = await render(<AccessibilityGuard modal={false} />);
    await settle();
    expect(plain.container.innerHTML).toBe("");
    await plain.unmount();
  });
});
