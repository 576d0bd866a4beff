import { act, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, type Rendered } from "../testing/render";
import { TAIL_LIMIT } from "./outputTail";
import { TerminalOutputPane } from "./TerminalOutputPane";
import { useProcessStreamCollection } from "./useProcessStreams";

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

  it("keeps the newest lines of a flood between two renders, and Copy says how many earlier ones were not kept", async () => {
    const flood = TAIL_LIMIT * 2 + 1500;
    await act(async () => {
      for (let i = 0; i < flood; i++) fake.emit("terminal-output", { process_id: "p1", line: `l${i}`, stream: "stdout" });
    });
    await act(async () => void vi.advanceTimersByTime(100));
    const shown = view.container.querySelectorAll(".terminal-line");
    expect(shown.length).toBe(TAIL_LIMIT);
    expect(shown[0].textContent).toBe(`l${flood - TAIL_LIMIT}`);
    expect(view.container.textContent).toContain(`${flood} lines`);
    expect(view.container.querySelector(".terminal-pane__dropped")?.textContent).toBe(`${flood - TAIL_LIMIT} earlier lines not kept`);

    const copied: string[] = [];
    vi.spyOn(navigator, "clipboard", "get").mockReturnValue({ writeText: async (text: string) => void copied.push(text) } as unknown as Clipboard);
    await act(async () => view.container.querySelector<HTMLButtonElement>("[aria-label='Copy output']")?.click());
    const text = copied[0].split("\n");
    expect(text[0]).toBe(`[${flood - TAIL_LIMIT} earlier lines not kept]`);
    expect(text.slice(1)).toHaveLength(TAIL_LIMIT);
    expect(text.at(-1)).toBe(`l${flood - 1}`);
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

// What the main screen holds for its lifetime: the collection of every process's output.
function Collector({ children }: { children?: ReactNode }) {
  useProcessStreamCollection();
  return <>{children}</>;
}

describe("terminal output pane mounted after its process printed", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(async () => {
    vi.useFakeTimers();
    fake = installFakeNative();
    view = await render(<Collector />);
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.useRealTimers();
  });

  const emitAll = async (events: [string, Record<string, unknown>][]) => {
    await act(async () => events.forEach(([event, payload]) => fake.emit(event, payload)));
    await act(async () => void vi.advanceTimersByTime(100));
  };

  it("shows the lines a fast command printed before the step card showed it", async () => {
    await emitAll([
      ["terminal-output", { process_id: 7, line: "a.txt", stream: "stdout" }],
      ["terminal-output", { process_id: 7, line: "b.txt", stream: "stdout" }],
      ["terminal-output", { process_id: 8, line: "other", stream: "stdout" }],
    ]);
    await view.rerender(
      <Collector>
        <TerminalOutputPane processId="7" command="ls" />
      </Collector>,
    );
    expect([...view.container.querySelectorAll(".terminal-line")].map((l) => l.textContent)).toEqual(["a.txt", "b.txt"]);
    await emitAll([["terminal-output", { process_id: 7, line: "c.txt", stream: "stderr" }]]);
    expect(view.container.textContent).toContain("3 lines");
  });

  it("shows the coding-agent pane for a process recognised before the card showed it", async () => {
    await emitAll([
      ["claude-cli-detected", { process_id: "p9", timestamp: 1 }],
      ["claude-stream", { process_id: "p9", output_type: "content_delta", content: "Done already", timestamp: 2 }],
    ]);
    await view.rerender(
      <Collector>
        <TerminalOutputPane processId="p9" command="agent" />
      </Collector>,
    );
    expect(view.container.querySelector(".agent-pane__content")?.textContent).toBe("Done already");
  });
});
