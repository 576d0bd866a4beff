import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as bridge from "../native/bridge";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { clockText } from "../display/useCountdown";
import { UpdateNotice } from "./UpdateNotice";
import { WorkingIndicator } from "./WorkingIndicator";

describe("elapsed time", () => {
  it.each([
    [0, "0:00"],
    [9, "0:09"],
    [65, "1:05"],
    [600, "10:00"],
    [3725, "62:05"],
    [12.9, "0:12"],
  ])("%s s reads %s", (seconds, label) => {
    expect(clockText(seconds)).toBe(label);
  });
});

describe("header notices", () => {
  let fake: FakeNative;
  beforeEach(() => {
    fake = installFakeNative();
  });
  afterEach(() => {
    fake.uninstall();
    vi.restoreAllMocks();
  });

  it.each<[string, string, unknown]>([
    ["the run stops", "automation_stopped", {}],
    ["a continuation fails", "automation_failed", null],
    ["nothing plays any more", "playback_status", { isPlaying: false, progress: 0, statusMessage: "Continuation failed: x" }],
  ])("shows the working time until %s, also to the keyboard", async (_name, event, payload) => {
    const view = await render(<WorkingIndicator />);
    await settle();
    expect(view.container.innerHTML).toBe("");
    await act(async () => fake.emit("usage_update", { elapsedSeconds: 65 }));
    const mark = view.container.querySelector<HTMLElement>(".working-indicator");
    expect(mark?.getAttribute("aria-label")).toBe("Vestrel is working - 1:05 elapsed");
    expect(mark?.tabIndex).toBe(0);
    await act(async () => fake.emit("playback_status", { isPlaying: true, progress: 5, statusMessage: "Executing: x" }));
    expect(view.container.innerHTML).not.toBe("");
    await act(async () => fake.emit(event, payload));
    expect(view.container.innerHTML).toBe("");
    await view.unmount();
  });

  it.each([
    ["with release notes", "Faster runs", true],
    ["with an empty body", "", false],
    ["without a body", null, false],
  ])("offers an update %s", async (_name, body, whatsNew) => {
    const view = await render(
      <ToastProvider>
        <UpdateNotice />
      </ToastProvider>,
    );
    await settle();
    await act(async () => fake.emit("update-available", { version: "0.2.0", date: "2026-12-01", body }));
    expect(view.container.textContent).toContain("Version 0.2.0");
    expect(view.container.textContent?.includes("What's New:")).toBe(whatsNew);
    await view.unmount();
  });

  // The start-up check announces its find before the page listens.
  it.each<[string, { value: unknown } | { error: string }, string]>([
    ["an offer found before the page listened", { value: { version: "0.3.0", date: null, body: "Notes" } }, "Version 0.3.0"],
    ["no newer version", { value: null }, ""],
    ["a check that fails", { error: "Error checking for updates: offline" }, ""],
  ])("asks once when shown: %s", async (_name, answer, shown) => {
    fake.answer("check_for_updates", answer);
    const view = await render(
      <ToastProvider>
        <UpdateNotice />
      </ToastProvider>,
    );
    await settle();
    expect(view.container.querySelector(".update-notice__version")?.textContent ?? "").toBe(shown);
    expect(fake.callsOf("check_for_updates").length).toBeGreaterThan(0);
    await view.unmount();
  });

  it.each([
    ["a failure with a text", "Signature check failed", "Update failed", "Signature check failed"],
    ["a failure without one", "", "Update failed", "Failed to install update"],
  ])("gives the buttons back after %s", async (_name, error, title, description) => {
    let fail: (error: string) => void = () => {};
    vi.spyOn(bridge, "invoke").mockImplementation(() => new Promise((_resolve, reject) => (fail = reject)));
    const view = await render(
      <ToastProvider>
        <UpdateNotice />
      </ToastProvider>,
    );
    await settle();
    await act(async () => fake.emit("update-available", { version: "0.2.0", date: "", body: "" }));
    const update = () => [...view.container.querySelectorAll("button")].find((b) => /Update|Installing/.test(b.textContent ?? ""));
    await act(async () => update()?.click());
    expect(update()?.textContent).toBe("Installing...");
    expect(update()?.disabled).toBe(true);
    await act(async () => fail(error));
    expect(update()?.textContent).toBe("Update");
    expect(update()?.disabled).toBe(false);
    expect(view.container.querySelector(".toasts")?.textContent).toBe(title + description);
    await view.unmount();
  });

  it("keeps the card busy after a successful install", async () => {
    fake.answer("install_update", { value: null });
    const view = await render(
      <ToastProvider>
        <UpdateNotice />
      </ToastProvider>,
    );
    await settle();
    await act(async () => fake.emit("update-available", { version: "0.2.0", body: "" }));
    await act(async () => [...view.container.querySelectorAll("button")].find((b) => b.textContent === "Update")?.click());
    await settle();
    expect(view.container.textContent).toContain("Installing...");
    expect(view.container.querySelector(".toasts")?.textContent).toBe("Update installedThe app will restart to complete the update");
    await view.unmount();
  });
});
