import { describe, expect, it } from "vitest";
import { codingAgentReducer, initialStreamState, type CodingAgentStreamState } from "./codingAgentStream";

type Event = [string, Record<string, unknown>];
let clock = 100;
const stream = (fields: Record<string, unknown>): Event => ["claude-stream", { process_id: "p1", timestamp: ++clock, ...fields }];
const play = (events: Event[], from = initialStreamState(0)) =>
  events.reduce<CodingAgentStreamState>((s, [event, payload]) => codingAgentReducer(s, event, payload, "p1"), from);
const tools = (s: CodingAgentStreamState) => [...s.toolCalls.values()].map((t) => ({ id: t.id, status: t.status, input: t.input, result: t.result }));

const started = stream({ output_type: "tool_start", tool_id: "t1", tool_name: "Bash", tool_input: { command: "ls" } });

describe("coding-agent stream state", () => {
  it.each<[string, Event[], Partial<ReturnType<typeof summary>>]>([
    ["thinking and content accumulate", [stream({ output_type: "thinking", content: "a" }), stream({ output_type: "thinking_delta", content: "b" }), stream({ output_type: "content_delta", content: "x" }), stream({ output_type: "content", content: "y" })], { thinking: "ab", content: "xy" }],
    ["tool_start opens a started call", [started], { tools: [{ id: "t1", status: "started", input: { command: "ls" }, result: undefined }] }],
    ["tool_start without a name opens nothing", [stream({ output_type: "tool_start", tool_id: "t1" })], { tools: [] }],
    ["tool_end runs the call, keeping its input when none is sent", [started, stream({ output_type: "tool_end", tool_id: "t1" })], { tools: [{ id: "t1", status: "running", input: { command: "ls" }, result: undefined }] }],
    ["tool_result completes the call", [started, stream({ output_type: "tool_result", tool_id: "t1", content: "a.txt" })], { tools: [{ id: "t1", status: "completed", input: { command: "ls" }, result: "a.txt" }] }],
    ["message_start mid-stream clears all", [stream({ output_type: "thinking", content: "t" }), stream({ output_type: "content", content: "c" }), started, stream({ output_type: "message_end" }), stream({ output_type: "message_start" })], { thinking: "", content: "", tools: [], isComplete: false }],
    ["message_end completes", [stream({ output_type: "message_end" })], { isComplete: true }],
    ["error keeps its text", [stream({ output_type: "error", content: "rate limited" })], { hasError: true, errorMessage: "rate limited" }],
    ["claude-tool merges into the call", [started, ["claude-tool", { process_id: "p1", tool_id: "t1", status: "error", result: "denied", timestamp: 5 }]], { tools: [{ id: "t1", status: "error", input: { command: "ls" }, result: "denied" }] }],
    ["thinking and content events append too", [["claude-thinking", { process_id: "p1", thinking: "hm", is_delta: false }], ["claude-content", { process_id: "p1", content: "ok", is_delta: true }]], { thinking: "hm", content: "ok" }],
  ])("%s", (_name, events, expected) => {
    expect(summary(play(events))).toMatchObject(expected);
  });

  it.each<[string, Event]>([
    ["an unknown tool id on tool_end", stream({ output_type: "tool_end", tool_id: "nope" })],
    ["an unknown tool id on tool_result", stream({ output_type: "tool_result", tool_id: "nope", content: "x" })],
    ["another process", ["claude-stream", { process_id: "p2", output_type: "content", content: "x" }]],
    ["another process's detection", ["claude-cli-detected", { process_id: "p2" }]],
    ["an event of no interest", ["terminal-output", { process_id: "p1", line: "x" }]],
  ])("%s changes nothing", (_name, event) => {
    const before = play([started]);
    expect(play([event], before)).toBe(before);
  });

  it("detection and stream items mark the process and stamp the change", () => {
    expect(play([["claude-cli-detected", { process_id: "p1", timestamp: 7 }]])).toMatchObject({ isClaudeCli: true, lastUpdated: 7 });
    expect(play([stream({ output_type: "content", content: "" })]).isClaudeCli).toBe(true);
  });

  it("keeps a call's start time and the insertion order of calls", () => {
    const s = play([
      started,
      stream({ output_type: "tool_start", tool_id: "t2", tool_name: "Read" }),
      ["claude-tool", { process_id: "p1", tool_id: "t1", status: "running", timestamp: 999 }],
    ]);
    expect([...s.toolCalls.keys()]).toEqual(["t1", "t2"]);
    expect(s.toolCalls.get("t1")).toMatchObject({ startedAt: 101, updatedAt: 999, name: "Bash" });
  });
});

function summary(s: CodingAgentStreamState) {
  return { thinking: s.thinking, content: s.content, tools: tools(s), isComplete: s.isComplete, hasError: s.hasError, errorMessage: s.errorMessage };
}
