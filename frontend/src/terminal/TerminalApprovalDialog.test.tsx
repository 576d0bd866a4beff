import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { INPUT_GUARD_MS, TerminalApprovalDialog } from "./TerminalApprovalDialog";

const request = (id: string, command = `echo ${id}`) => ({ request_id: id, command, executable: "echo", resolved_path: "/usr/bin/echo", working_dir: "/tmp", reason: null, timestamp: 0 });

describe("terminal approval dialog", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(async () => {
    vi.useFakeTimers();
    fake = installFakeNative({ respond_terminal_approval: { value: null } });
    view = await render(
      <ToastProvider>
        <TerminalApprovalDialog />
      </ToastProvider>,
    );
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const emit = async (payload: unknown) => act(async () => fake.emit("terminal-approval-request", payload));
  const wait = async (ms = INPUT_GUARD_MS) => act(async () => void vi.advanceTimersByTime(ms));
  const press = async (key: string, init: KeyboardEventInit = {}, target: EventTarget = document.activeElement ?? window) => {
    await act(async () => void target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init })));
    await settle();
  };
  const shownId = () => view.container.querySelector("[role=alertdialog]")?.getAttribute("data-request-id") ?? null;
  const click = async (label: string) => {
    const button = [...view.container.querySelectorAll("button")].find((b) => b.textContent?.includes(label));
    await act(async () => button?.click());
    await settle();
  };
  const tickBox = async () => act(async () => view.container.querySelector<HTMLInputElement>("input[type=checkbox]")?.click());

  it.each<[string, () => Promise<void>, Record<string, unknown>]>([
    ["Escape denies", () => press("Escape"), { decision: "deny", allowAlways: false }],
    ["Ctrl+Enter allows once", () => press("Enter", { ctrlKey: true }), { decision: "allow", allowAlways: false }],
    ["Ctrl+Enter with the box on allows always", async () => { await tickBox(); await press("Enter", { ctrlKey: true }); }, { decision: "allow", allowAlways: true }],
    ["This Session", () => click("This Session"), { decision: "allow_session", allowAlways: false }],
    ["Allow Always reads so with the box on", async () => { await tickBox(); await click("Allow Always"); }, { decision: "allow", allowAlways: true }],
  ])("%s", async (_name, act, expected) => {
    await emit(request("r1"));
    await wait();
    await act();
    expect(fake.callsOf("respond_terminal_approval")).toEqual([{ requestId: "r1", ...expected }]);
    expect(shownId()).toBeNull();
  });

  it("a newer request replaces the one shown; only it can be answered", async () => {
    await emit(request("r1"));
    await wait();
    await emit(request("r2"));
    expect(shownId()).toBe("r2");
    await press("Escape");
    expect(fake.callsOf("respond_terminal_approval"), "input waits after the request changed").toEqual([]);
    await wait();
    await press("Enter", { ctrlKey: true });
    expect(fake.callsOf("respond_terminal_approval").map((a) => [a.requestId, a.decision])).toEqual([["r2", "allow"]]);
    expect(shownId()).toBeNull();
  });

  it.each<[string, string, unknown]>([
    ["stopped", "automation_stopped", null],
    ["failed continuation", "automation_failed", null],
    ["nothing playing", "playback_status", { isPlaying: false, progress: 0, statusMessage: "Automation failed: x" }],
  ])("the run's end (%s) closes the dialog unanswered", async (_name, event, payload) => {
    await emit(request("r1"));
    await wait();
    await act(async () => fake.emit(event, payload));
    expect(shownId()).toBeNull();
    expect(fake.callsOf("respond_terminal_approval")).toEqual([]);
  });

  it("a run that goes on keeps the dialog", async () => {
    await emit(request("r1"));
    await act(async () => fake.emit("playback_status", { isPlaying: true, progress: 0, statusMessage: "Starting automation..." }));
    expect(shownId()).toBe("r1");
  });

  it("ignores keys and clicks right after the content changed", async () => {
    await emit(request("r1"));
    await press("Enter", { ctrlKey: true });
    await click("Allow Once");
    await wait(INPUT_GUARD_MS - 50);
    await press("Escape");
    expect(fake.callsOf("respond_terminal_approval")).toEqual([]);
    await wait(50);
    await press("Escape");
    expect(fake.callsOf("respond_terminal_approval")).toHaveLength(1);
  });

  it("a failed answer is logged and the dialog stays for another choice", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.answer("respond_terminal_approval", { error: "the window lost its native side" });
    await emit(request("r1"));
    await wait();
    await press("Escape");
    expect(console.error).toHaveBeenCalledWith("Failed to resolve approval:", "the window lost its native side");
    expect(shownId()).toBe("r1");
    fake.answer("respond_terminal_approval", { value: null });
    await click("Allow Once");
    expect(fake.callsOf("respond_terminal_approval").map((a) => a.decision)).toEqual(["deny", "allow"]);
    expect(shownId()).toBeNull();
  });

  it("an answer to a request that has ended closes the dialog and says the command did not run", async () => {
    fake.answer("respond_terminal_approval", { value: { ended: true } });
    await emit(request("r1"));
    await wait();
    await click("Allow Once");
    expect(shownId()).toBeNull();
    expect(view.container.querySelector(".toasts")?.textContent).toBe("This question had already endedThe command was not run.");
  });

  it("an Allow Always that was not kept says so, and why", async () => {
    const why = "the terminal policy file /home/me/.vestrel/terminal-permissions.json is not trusted: others can write it";
    fake.answer("respond_terminal_approval", { value: { not_kept: why } });
    await emit(request("r1"));
    await wait();
    await tickBox();
    await click("Allow Always");
    expect(shownId()).toBeNull();
    expect(view.container.querySelector(".toasts")?.textContent).toBe(`Your choice was not keptThe command runs this once only: ${why}.`);
  });

  it("a request that ends by its time limit leaves the screen; another one's end does not", async () => {
    await emit(request("r1"));
    await act(async () => fake.emit("terminal-approval-ended", { request_id: "r0", reason: "timed_out" }));
    expect(shownId()).toBe("r1");
    await act(async () => fake.emit("terminal-approval-ended", { request_id: "r1", reason: "timed_out" }));
    expect(shownId()).toBeNull();
    expect(fake.callsOf("respond_terminal_approval")).toEqual([]);
  });

  it("names the command in the remember box and ignores malformed requests", async () => {
    await emit({ command: "ls" });
    expect(shownId()).toBeNull();
    await emit(request("r1", "rm -rf build"));
    expect(view.container.querySelector(".approval__remember")?.textContent).toBe("Remember my choice for rm -rf build");
    expect(view.container.textContent).toContain("Ctrl + Enter Allow");
  });

  it("keys typed elsewhere do not reach the page behind", async () => {
    const sidebar = document.createElement("nav");
    document.body.appendChild(sidebar);
    const behind = vi.fn();
    sidebar.addEventListener("keydown", behind);
    await press("ArrowDown", {}, sidebar);
    expect(behind).toHaveBeenCalledTimes(1);
    await emit(request("r1"));
    await press("ArrowDown", {}, sidebar);
    sidebar.remove();
    expect(behind).toHaveBeenCalledTimes(1);
  });
});
