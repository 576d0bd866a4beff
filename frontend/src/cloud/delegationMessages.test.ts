import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../chat/messages";
import { applyDelegationEvent, type DelegationEvent } from "./delegationMessages";

let n = 0;
const at = () => ({ id: `m${++n}`, timestamp: "2026-01-01T00:00:00.000Z" });
type Event = [DelegationEvent, Record<string, unknown>];
const play = (events: Event[], from: ChatMessage[] = []) => events.reduce((list, [event, payload]) => applyDelegationEvent(list, event, payload, at()), from);
const start = (localRunId: number, brief = "Find flights"): Event => ["delegation_started", { local_run_id: localRunId, proxy_execution_run_id: 77, task_brief: brief }];
const step = (index: number | null, localRunId?: number): Event => ["delegation_step", { step_index: index, action_type: "click", ...(localRunId === undefined ? {} : { local_run_id: localRunId }) }];
const steps = (list: ChatMessage[], i = 0) => (list[i].metadata?.steps as { stepIndex: number | null }[]).map((s) => s.stepIndex);

describe("delegation cards", () => {
  it("a started card runs with the brief and the run ids as text", () => {
    const [card] = play([start(5)]);
    expect(card).toMatchObject({ type: "delegation", role: "assistant", content: "Cloud browser: Find flights" });
    expect(card.metadata).toMatchObject({ status: "running", steps: [], proxyExecutionRunId: "77", localRunId: 5, parentLocalRunId: null });
    expect(play([["delegation_started", {}]])[0].metadata?.taskBrief).toBe("(no brief)");
  });

  it.each<[string, number, string]>([
    ["a brief of 100 characters is whole", 100, "a".repeat(100)],
    ["a brief of 101 is cut to 97", 101, `${"a".repeat(97)}…`],
  ])("%s", (_name, length, shown) => {
    expect(play([start(1, "a".repeat(length))])[0].content).toBe(`Cloud browser: ${shown}`);
  });

  it.each<[string, Event[], (number | null)[]]>([
    ["the same step index twice gives one step", [step(1), step(1)], [1]],
    ["two null indexes give two steps", [step(null), step(null)], [null, null]],
    ["steps keep their order", [step(2), step(1)], [2, 1]],
  ])("%s", (_name, events, expected) => {
    expect(steps(play([start(1), ...events]))).toEqual(expected);
  });

  it("events go to the last card of their run, or the last card when they name none", () => {
    const list = play([start(1), start(2), step(1, 1), step(2), step(3, 9)]);
    expect([steps(list, 0), steps(list, 1)]).toEqual([[1], [2]]);
  });

  it.each<[string, unknown, string]>([
    ["completed", "completed", "completed"],
    ["timeout", "timeout", "timeout"],
    ["an unknown status fails", "cancelled", "failed"],
    ["no status completes", undefined, "completed"],
  ])("the status %s", (_name, status, expected) => {
    expect(play([start(1), ["delegation_completed", { local_run_id: 1, status }]])[0].metadata?.status).toBe(expected);
  });

  it("the outcome replaces what is given and cuts the previews", () => {
    const memory = `  ${"m".repeat(7000)}  `;
    const [card] = play([
      start(1),
      ["delegation_completed", { local_run_id: 1, status: "completed", summary: "Done", duration_seconds: 12, steps_taken: 4, extracted_data: { rows: ["x".repeat(2000)] }, memory }],
    ]);
    const m = card.metadata ?? {};
    expect(m).toMatchObject({ summary: "Done", durationSeconds: 12, stepCount: 4 });
    expect(m.memoryPreview).toBe(`${"m".repeat(6000)}…[truncated, 7000 chars total]`);
    expect(String(m.extractedDataPreview)).toMatch(/^\{"rows":\["x+…\[truncated\]$/);
    expect(Array.from(String(m.extractedDataPreview)).length).toBe(1000 + "…[truncated]".length);
  });

  it("a text extract is shown as it is and a blank memory keeps the previous preview", () => {
    const list = play([start(1), ["delegation_completed", { memory: "kept", extracted_data: "plain" }], ["delegation_completed", { memory: "   ", extracted_data: null }]]);
    expect(list[0].metadata).toMatchObject({ memoryPreview: "kept", extractedDataPreview: "plain" });
  });

  it("takeovers: a card per request, resolution marks the last open one of its run", () => {
    const list = play([
      ["delegation_takeover_required", { local_run_id: 1, proxy_execution_run_id: 7, instructions: "Solve the puzzle" }],
      ["delegation_takeover_required", { local_run_id: 2 }],
      ["delegation_takeover_resolved", { local_run_id: 1 }],
      ["delegation_takeover_resolved", { local_run_id: 3 }],
    ]);
    expect(list.map((m) => [m.content, m.metadata?.resolved, m.metadata?.proxyExecutionRunId])).toEqual([
      ["Solve the puzzle", true, "7"],
      ["Cloud needs you to take over", false, ""],
    ]);
  });

  it("events that match no card change nothing", () => {
    const list = play([start(1)]);
    for (const event of [step(1, 2), ["delegation_completed", { local_run_id: 2 }], ["delegation_takeover_resolved", {}]] as Event[]) {
      expect(play([event], list)).toBe(list);
    }
  });
});
