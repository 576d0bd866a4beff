import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, type Rendered } from "../testing/render";
import { TerminalOutputPane } from "./TerminalOutputPane";

describe("terminal output pane", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(async () => {
    vi.useFakeTimers();
    fake = installFakeNative();
    view = await render(<TerminalOutputPane processId="p1" command={`${"x".repeat(45)}`} />);
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.useRealTimers();
  });

  const emit = async (event: string, payload: Record<string, unknown>) => {
    await act(async () => fake.emit(event, payload));
    await act(async () => void vi.advanceTimersByTime(100));
  };
  const lines = () => [...view.container.querySelectorAll(".terminal-line")].map((l) => [l.textContent, l.classList.contains("terminal-line--stderr")]);

  it("shows nothing until its own process prints, then opens on the first line", async () => {
    await emit("terminal-output", { process_id: "p2", line: "other", stream: "stdout" });
    expect(view.container.innerHTML).toBe("");
    await emit("terminal-output", { process_id: "p1", line: "ok", stream: "stdout" });
    await emit("terminal-output", { process_id: "p1", line: "bad", stream: "stderr" });
    expect(lines()).toEqual([["ok", false], ["bad", true]]);
    expect(view.container.querySelector(".terminal-pane__command")?.textContent).toBe(`$ ${"x".repeat(40)}...`);
    expect(view.container.textContent).toContain("2 lines");
  });

  it("another process's detection leaves raw lines; its own switches to the agent pane", async () => {
    await emit("terminal-output", { process_id: "p1", line: "raw", stream: "stdout" });
    await emit("claude-cli-detected", { process_id: "p2", timestamp: 1 });
    expect(lines()).toEqual([["raw", false]]);
    await emit("claude-cli-detected", { process_id: "p1", timestamp: 2 });
    expect(lines()).toEqual([]);
    expect(view.container.textContent).toContain("Waiting for Claude...");
    await emit("claude-stream", { process_id: "p1", output_type: "content_delta", content: "Hello", timestamp: 3 });
    expect(view.container.querySelector(".agent-pane__content")?.textContent).toBe("Hello");
  });
});
