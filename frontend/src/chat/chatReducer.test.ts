import { describe, expect, it } from "vitest";
import { chatReducer, initialChatState, type ChatAction, type ChatState } from "./chatReducer";
import { message, type ChatMessage } from "./messages";

let n = 0;
const at = () => ({ id: `m${++n}`, timestamp: "2026-01-01T00:00:00.000Z" });
const run = (actions: ChatAction[], from: ChatState = initialChatState) => actions.reduce(chatReducer, from);
const kinds = (state: ChatState) => state.messages.map((m) => m.type);
const step = (payload: Record<string, unknown>, selectedAutomationId: number | null = null, playing = true): ChatAction => ({
  type: "automation_step",
  payload,
  at: at(),
  selectedAutomationId,
  playing,
});
const started: ChatAction = { type: "automation_started", payload: {} };
const stopped: ChatAction = { type: "automation_stopped", payload: {}, at: at() };
const add = (m: ChatMessage): ChatAction => ({ type: "addMessage", message: m });

describe("chat reducer", () => {
  it("a step replaces the planning card, completes the previous step and counts", () => {
    const state = run([
      add(message(at(), "planning", "Getting things ready...")),
      step({ automationId: 1, explanation: "Open the mail app", nextStep: "Find the inbox" }),
      step({ automationId: 1 }),
    ]);
    expect(kinds(state)).toEqual(["execution_step", "execution_step"]);
    expect(state.messages[0].metadata).toMatchObject({ status: "completed", nextStep: "Find the inbox" });
    expect(state.messages[1]).toMatchObject({ content: "Executing...", metadata: { status: "executing", explanation: null } });
    expect(state.stepCount).toBe(2);
  });

  it("ignores steps of another plan only while a plan is selected", () => {
    expect(kinds(run([step({ automationId: 2 }, 1)]))).toEqual([]);
    expect(kinds(run([step({ automationId: 2 }, null)]))).toEqual(["execution_step"]);
  });

  it("a phase shows its number and name and an empty step list for none", () => {
    const state = run([{ type: "agent_phase_started", payload: { phaseName: "Collect", phaseNumber: 2, steps: null }, at: at(), playing: true }]);
    expect(state.messages[0]).toMatchObject({ type: "phase_plan", content: "Phase 2: Collect", metadata: { steps: [] } });
  });

  it("the completion carries the step count and closes the running step", () => {
    const state = run([step({}), step({}), step({}), { type: "automation_completion_message", payload: { message: "Done" }, at: at() }]);
    expect(state.messages.at(-1)).toMatchObject({ type: "completion", content: "Done", metadata: { stepCount: 3 } });
    expect(state.messages.filter((m) => m.metadata?.status === "executing")).toEqual([]);
  });

  it.each<[string, ChatAction[], string[]]>([
    ["failed after a completion adds no error", [{ type: "automation_completion_message", payload: { message: "ok" }, at: at() }, { type: "automation_failed", at: at() }], ["completion"]],
    ["failed alone adds an error", [{ type: "automation_failed", at: at() }], ["error"]],
    ["stopped before any completion adds 'Task stopped'", [step({}), { type: "automation_stopped", payload: {}, at: at() }], ["execution_step", "stopped"]],
    ["stopped after a completion adds nothing", [{ type: "automation_completion_message", payload: { message: "ok" }, at: at() }, { type: "automation_stopped", payload: null, at: at() }], ["completion"]],
  ])("%s", (_name, actions, expected) => {
    expect(kinds(run(actions))).toEqual(expected);
  });

  // How a run's end reads, as the native side sends it: a failed play run
  // sends its failed status, its own stop as an empty object, then the failure;
  // the stop command sends null; a failed continuation sends no stop.
  const status = (isPlaying: boolean, statusMessage: string): ChatAction => ({ type: "playback_status", payload: { isPlaying, progress: 0, statusMessage } });
  const unreachable = "Automation failed: Failed to send request to Claude API: Couldn't connect to server";
  const failedPlay: ChatAction[] = [status(false, unreachable), stopped, { type: "automation_failed", at: at() }];
  const userStop: ChatAction[] = [status(false, "Automation stopped"), { type: "automation_stopped", payload: null, at: at() }];
  const completed: ChatAction = { type: "automation_completion_message", payload: { message: "Sorted 12 files" }, at: at() };
  const ends = (state: ChatState) => state.messages.filter((m) => m.type !== "execution_step").map((m) => [m.type, m.content]);
  it.each<[string, ChatAction[], string[][]]>([
    ["a failed play run shows its failure with the error in place of its own stop", [started, step({}), ...failedPlay], [["error", unreachable]]],
    ["a stop by the user stays a stop when a failure follows", [started, step({}), ...userStop, ...failedPlay], [["stopped", "Task stopped"]]],
    [
      "a failed continuation shows its error",
      [started, status(false, "Continuation failed: Automation terminated after 3 consecutive parse errors"), { type: "automation_failed", at: at() }],
      [["error", "Continuation failed: Automation terminated after 3 consecutive parse errors"]],
    ],
    ["a failure after the run's completion adds nothing", [started, completed, ...failedPlay], [["completion", "Sorted 12 files"]]],
    ["an earlier run's completion does not hide this run's failure", [started, completed, { type: "automation_stopped", payload: { clipboard: null }, at: at() }, status(true, "Starting automation..."), started, ...failedPlay], [["completion", "Sorted 12 files"], ["error", unreachable]]],
    ["an earlier run's failure text is not this run's", [started, ...failedPlay, started, stopped, { type: "automation_failed", at: at() }], [["error", unreachable], ["error", "Automation failed"]]],
  ])("%s", (_name, actions, expected) => {
    expect(ends(run(actions))).toEqual(expected);
  });

  // The play command's answer (the playing flag) may come after the run's
  // first events; the run's announcement lets them in.
  it.each<[string, ChatAction[], string[]]>([
    ["a step while nothing plays and no run was announced is not shown", [step({}, null, false)], []],
    ["a step right after the announcement is shown before the playing flag", [started, step({}, null, false)], ["execution_step"]],
    ["a phase right after the announcement is shown too", [started, { type: "agent_phase_started", payload: {}, at: at(), playing: false }], ["phase_plan"]],
    ["a step after the run stopped is not shown", [started, stopped, step({}, null, false)], ["stopped"]],
    ["a step after the completion is not shown", [started, { type: "automation_completion_message", payload: { message: "ok" }, at: at() }, step({}, null, false)], ["completion"]],
  ])("%s", (_name, actions, expected) => {
    expect(kinds(run(actions))).toEqual(expected);
  });

  // A stop is announced by the stop command, the run's end and the stop listener.
  it.each<[string, ChatAction[], string[]]>([
    ["one stop announced three times shows one pill", [started, step({}), stopped, stopped, stopped], ["execution_step", "stopped"]],
    ["each stopped run shows its own pill", [started, stopped, stopped, started, stopped], ["stopped", "stopped"]],
    ["a cleared list shows the next stop again", [started, stopped, { type: "clearMessages" }, stopped], ["stopped"]],
  ])("%s", (_name, actions, expected) => {
    expect(kinds(run(actions))).toEqual(expected);
  });

  it("a stop with a clipboard text adds it to the completion", () => {
    const state = run([
      { type: "automation_completion_message", payload: { message: "ok" }, at: at() },
      { type: "automation_stopped", payload: { clipboard: "a,b\n1,2" }, at: at() },
    ]);
    expect(state.messages[0].metadata).toMatchObject({ stepCount: 0, clipboardContent: "a,b\n1,2" });
  });

  it("a terminal process is attached to the running step only", () => {
    const state = run([step({ status: "completed" }), step({}), { type: "terminal-process-started", payload: { process_id: "p1", command: "ls" } }]);
    expect(state.messages[0].metadata?.terminalProcessId).toBeUndefined();
    expect(state.messages[1].metadata).toMatchObject({ terminalProcessId: "p1", terminalCommand: "ls" });
  });

  it("questions and takeovers get their fallback texts", () => {
    const state = run([
      { type: "clarification_required", payload: {}, at: at() },
      { type: "user_takeover_required", payload: { instructions: "Log in", reasoning: null }, at: at() },
    ]);
    expect(state.messages[0]).toMatchObject({ content: "Please provide clarification", metadata: { reasoning: "", responded: false } });
    expect(state.messages[1]).toMatchObject({ content: "Log in", metadata: { instructions: "Log in", completed: false } });
  });

  it("remembers the run of 'automation_started' across clearing and forgets it for a new task", () => {
    const started = run([{ type: "automation_started", payload: { execution_run_id: 41 } }]);
    expect(started).toMatchObject({ currentRunId: 41, rememberedRunId: 41, currentAutomationId: null });
    const cleared = run([{ type: "clearMessages" }], started);
    expect(cleared).toMatchObject({ currentRunId: null, rememberedRunId: 41 });
    expect(run([{ type: "forgetRememberedRun" }], cleared).rememberedRunId).toBeNull();
  });

  // Which run a prompt may continue after the selected plan changed: never
  // one of another plan, nor one whose plan is unknown.
  const announced = (execution_run_id: number, automationId?: number): ChatAction => ({ type: "automation_started", payload: { execution_run_id, automationId } });
  const opened: ChatAction = { type: "openRun", messages: [], runId: 39, automationId: 7 };
  const select = (id: number | null): ChatAction => ({ type: "planSelected", id });
  it.each<[string, ChatAction[], Partial<ChatState>]>([
    ["another plan forgets the announced run", [announced(41, 7), select(8)], { currentRunId: null, rememberedRunId: null }],
    ["the run's own plan keeps it", [announced(41, 7), select(7)], { currentRunId: 41, rememberedRunId: 41 }],
    ["a run of no known plan is forgotten", [announced(41), select(7)], { currentRunId: null, rememberedRunId: null }],
    ["no selection keeps it", [announced(41, 7), select(null)], { currentRunId: 41, rememberedRunId: 41 }],
    ["another plan forgets a run opened from the history and the one remembered", [announced(41, 7), opened, select(8)], { currentRunId: null, currentAutomationId: null, rememberedRunId: null }],
    ["the opened run's plan keeps both", [announced(41, 7), opened, select(7)], { currentRunId: 39, currentAutomationId: 7, rememberedRunId: 41 }],
    ["clearing keeps the remembered run's plan, so another plan still forgets it", [announced(41, 7), { type: "clearMessages" }, select(8)], { rememberedRunId: null }],
    ["a later run of the chosen plan is remembered again", [announced(41, 7), select(8), announced(42, 8)], { currentRunId: 42, rememberedRunId: 42 }],
  ])("choosing a plan: %s", (_name, actions, expected) => {
    expect(run([add(message(at(), "completion", "Done")), ...actions])).toMatchObject(expected);
  });

  it("choosing a plan keeps the messages", () => {
    const before = run([add(message(at(), "completion", "Done")), announced(41, 7)]);
    expect(run([select(8)], before).messages).toBe(before.messages);
  });

  it("marks only the last question answered and keeps its other fields", () => {
    const state = run([
      { type: "clarification_required", payload: { question: "Which?" }, at: at() },
      { type: "clarification_required", payload: { question: "Where?" }, at: at() },
      { type: "updateLastMessageOfType", messageType: "clarification_ask", fields: { metadata: { responded: true } } },
    ]);
    expect(state.messages.map((m) => m.metadata?.responded)).toEqual([false, true]);
    expect(state.messages[1].metadata?.question).toBe("Where?");
  });
});
