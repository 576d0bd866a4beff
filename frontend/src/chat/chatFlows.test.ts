import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../native/bridge";
import { installFakeNative, type Answer, type FakeNative } from "../native/fakeNative";
import { createChatFlows } from "./chatFlows";
import { chatReducer, initialChatState, type ChatAction, type ChatState } from "./chatReducer";

let n = 0;

function setup(script: Record<string, Answer> = {}) {
  const fake = installFakeNative(script);
  let state: ChatState = initialChatState;
  let selected: number | null = null;
  const deps = {
    invoke,
    dispatch: (action: ChatAction) => (state = chatReducer(state, action)),
    state: () => state,
    now: () => Date.now(),
    at: () => ({ id: `m${++n}`, timestamp: new Date().toISOString() }),
    setPlanning: vi.fn(),
    selectedAutomationId: () => selected,
    isPlaying: () => false,
    rolePrefix: () => "[Role: Analyst]\nBe brief.\n\n",
    fetchAutomations: vi.fn(async () => {}),
    selectAutomation: vi.fn((id: number | null) => void (selected = id)),
    playAutomation: vi.fn(async () => true),
    clearSelectedRun: vi.fn(),
    later: (run: () => void, ms: number) => void setTimeout(run, ms),
  };
  const flows = createChatFlows(deps);
  return {
    fake,
    deps,
    flows,
    state: () => state,
    types: () => state.messages.map((m) => m.type),
    dispatch: deps.dispatch,
    select: (id: number | null) => (selected = id),
  };
}

const created = (id: number, extra: Record<string, unknown> = {}) => ({ value: { success: true, automation_id: id, direct_response: null, error: null, ...extra } });

describe("chat flows", () => {
  let fake: FakeNative | undefined;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    fake?.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("with no command built yet the chat shows the native text and planning ends", async () => {
    const chat = setup();
    fake = chat.fake;
    await chat.flows.sendPrompt("Open the mail", false);
    expect(chat.fake.calls.map((c) => c.cmd)).toEqual(["classify_desktop_prompt", "generate_synthetic_automation"]);
    expect(chat.fake.callsOf("generate_synthetic_automation")).toEqual([{ prompt: "Open the mail", name: "Open the mail" }]);
    expect(chat.types()).toEqual(["user_prompt", "error"]);
    expect(chat.state().messages[1].content).toBe("generate_synthetic_automation is not available yet");
    expect(chat.deps.setPlanning).toHaveBeenLastCalledWith(false);
  });

  it("a created task is selected 500 ms later and played 500 ms after that with the role prefix", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "new_task" } }, generate_synthetic_automation: created(7) });
    fake = chat.fake;
    await chat.flows.sendPrompt("Sort my downloads folder by type", false);
    expect(chat.types()).toEqual(["user_prompt", "system"]);
    expect(chat.state().messages[1].content).toBe("Task created — starting execution...");
    expect(chat.fake.callsOf("generate_synthetic_automation")[0].name).toBe("Sort my downloads folder by");
    vi.advanceTimersByTime(499);
    expect(chat.deps.selectAutomation).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(chat.deps.selectAutomation).toHaveBeenCalledWith(7);
    vi.advanceTimersByTime(499);
    expect(chat.deps.playAutomation).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(chat.deps.playAutomation).toHaveBeenCalledWith(7, "[Role: Analyst]\nBe brief.\n\n", false);
  });

  it("agent mode creates an agent task", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "new_task" } }, create_agent_mode_automation: created(3) });
    fake = chat.fake;
    await chat.flows.sendPrompt("Research three laptops", true);
    expect(chat.fake.callsOf("create_agent_mode_automation")).toEqual([{ objective: "Research three laptops", name: "Research three laptops" }]);
    expect(chat.state().messages.at(-1)?.content).toBe("Agent task created — starting execution...");
  });

  it("a direct response is shown as the completion and nothing plays", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "new_task" } }, generate_synthetic_automation: created(9, { direct_response: "It is 5 pm." }) });
    fake = chat.fake;
    await chat.flows.sendPrompt("What time is it", false);
    expect(chat.types()).toEqual(["user_prompt", "completion"]);
    expect(chat.state().messages[1]).toMatchObject({ content: "It is 5 pm.", metadata: { stepCount: 0 } });
    vi.advanceTimersByTime(2000);
    expect(chat.deps.playAutomation).not.toHaveBeenCalled();
  });

  it("an empty quick reply gets the offer of help", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "quick_reply", reply: "" } } });
    fake = chat.fake;
    await chat.flows.sendPrompt("hi", false);
    expect(chat.state().messages.at(-1)?.content).toBe("I can help with that! What desktop task would you like me to perform?");
  });

  it("a pre-task question, once answered, creates the task from both texts without asking the agent", async () => {
    const chat = setup({
      classify_desktop_prompt: { value: { classification: "needs_clarification", clarification_question: "Which folder?" } },
      generate_synthetic_automation: created(4),
    });
    fake = chat.fake;
    await chat.flows.sendPrompt("Clean up", false);
    const ask = chat.state().messages.at(-1)!;
    expect(ask).toMatchObject({ type: "clarification_ask", metadata: { preTaskClarification: true, originalPrompt: "Clean up" } });
    await expect(chat.flows.answerClarification(ask, "Downloads")).resolves.toBe(true);
    expect(chat.fake.callsOf("submit_clarification")).toEqual([]);
    expect(chat.fake.callsOf("generate_synthetic_automation")[0].prompt).toBe("Clean up (clarification: Downloads)");
    expect(chat.state().messages.find((m) => m.type === "clarification_ask")?.metadata?.responded).toBe(true);
  });

  it("an agent's question keeps the answer when delivery fails", async () => {
    const chat = setup();
    fake = chat.fake;
    chat.dispatch({ type: "clarification_required", payload: { question: "Which?" }, at: { id: "q", timestamp: "" } });
    await expect(chat.flows.answerClarification(chat.state().messages[0], " That one ")).resolves.toBe(false);
    expect(chat.fake.callsOf("submit_clarification")).toEqual([{ response: "That one" }]);
    expect(chat.types()).toEqual(["clarification_ask"]);
  });

  it("a follow-up whose classifier fails continues the run", async () => {
    const chat = setup({ get_automation_by_id: { value: { id: 5, name: "Mail", objective: "Sort the inbox" } }, continue_automation_task: { value: null } });
    fake = chat.fake;
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41 } });
    chat.select(5);
    await chat.flows.sendPrompt("Now archive the rest", false);
    expect(chat.fake.callsOf("classify_continuation_prompt")).toHaveLength(1);
    expect(chat.fake.callsOf("continue_automation_task")).toEqual([
      {
        automationId: 5,
        executionRunId: 41,
        continuationPrompt: "Now archive the rest",
        previousObjective: "Sort the inbox",
        previousCompletionMessage: "",
        recentSteps: [],
      },
    ]);
    expect(chat.state().messages.at(-1)?.content).toBe("Planning continuation...");
  });

  it.each([
    ["the run's end comes first", true],
    ["the answer comes first", false],
  ])("a follow-up whose planning fails shows its failure once (%s)", async (_name, endFirst) => {
    const error = "Failed to generate continuation plan: Error from Claude API: 502";
    const chat = setup({ get_automation_by_id: { value: { id: 5, name: "Mail", objective: "Sort the inbox" } } });
    fake = chat.fake;
    const runEnds = () => {
      chat.dispatch({ type: "playback_status", payload: { isPlaying: false, progress: 0, statusMessage: `Continuation failed: ${error}` } });
      chat.dispatch({ type: "automation_failed", at: { id: "f", timestamp: "" } });
    };
    chat.fake.answer("continue_automation_task", () => {
      chat.dispatch({ type: "playback_status", payload: { isPlaying: true, progress: 0, statusMessage: "Planning continuation..." } });
      if (endFirst) runEnds();
      throw error;
    });
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41 } });
    chat.select(5);
    await chat.flows.sendPrompt("Now archive the rest", false);
    if (!endFirst) runEnds();
    const errors = chat.state().messages.filter((m) => m.type === "error");
    expect(errors).toHaveLength(1);
    expect(errors[0].content).toContain(error);
    expect(chat.types().at(-2)).toBe("user_prompt");
  });

  // The run's lease ends the planning shown with the stopped status and
  // "automation_stopped", whoever stopped it; the window's stop command
  // announces the stop as well, the bridge only its own status. The command
  // answers without an error. Any order, after an earlier run that completed
  // or was stopped: one pill and no planning card.
  it.each([
    ["the window's stop comes first, after a completed run", "window", true, "completed"],
    ["the answer comes first, after a completed run", "window", false, "completed"],
    ["the window's stop comes first, after a stopped run", "window", true, "stopped"],
    ["the answer comes first, after a stopped run", "window", false, "stopped"],
    ["the bridge's stop comes first, after a completed run", "bridge", true, "completed"],
    ["a bot's stop comes after the answer, after a stopped run", "bot", false, "stopped"],
  ])("a follow-up stopped while it is planned shows one stopped pill (%s)", async (_name, stopper, stopFirst, earlier) => {
    const chat = setup({ get_automation_by_id: { value: { id: 5, name: "Mail", objective: "Sort the inbox" } } });
    fake = chat.fake;
    const status = (statusMessage: string) => ({ type: "playback_status", payload: { isPlaying: false, progress: 0, statusMessage } }) as const;
    const stopped = () => chat.dispatch({ type: "automation_stopped", payload: null, at: { id: `s${++n}`, timestamp: "" } });
    const stops = () => {
      if (stopper === "window") {
        chat.dispatch(status("Automation stopped"));
        stopped();
      }
      if (stopper === "bridge") chat.dispatch(status("Automation stopped (from web)"));
      chat.dispatch(status("Automation stopped"));
      stopped();
    };
    chat.fake.answer("continue_automation_task", () => {
      chat.dispatch({ type: "playback_status", payload: { isPlaying: true, progress: 0, statusMessage: "Planning continuation..." } });
      if (stopFirst) stops();
      return null;
    });
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41 } });
    if (earlier === "completed") chat.dispatch({ type: "automation_completion_message", payload: { message: "Sorted" }, at: { id: "c", timestamp: "" } });
    chat.dispatch({ type: "automation_stopped", payload: null, at: { id: "e", timestamp: "" } });
    chat.select(5);
    await chat.flows.sendPrompt("Now archive the rest", false);
    if (!stopFirst) stops();
    const types = chat.types();
    expect(types.slice(types.lastIndexOf("user_prompt"))).toEqual(["user_prompt", "stopped"]);
    expect(types).not.toContain("planning");
    expect(chat.deps.setPlanning).toHaveBeenLastCalledWith(false);
  });

  it("a quick reply to a follow-up is stored with the run", async () => {
    const chat = setup({ classify_continuation_prompt: { value: { classification: "quick_reply", reply: null } } });
    fake = chat.fake;
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41 } });
    chat.select(5);
    await chat.flows.sendPrompt("thanks", false);
    expect(chat.state().messages.at(-1)?.content).toBe("Got it.");
    expect(chat.fake.callsOf("save_continuation_quick_reply")).toEqual([{ executionRunId: 41, userPrompt: "thanks", assistantReply: "Got it." }]);
  });

  it("after a new task, a follow-up does not continue an older run", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "new_task" } }, create_agent_mode_automation: created(8) });
    fake = chat.fake;
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41 } });
    chat.dispatch({ type: "clearMessages" });
    await chat.flows.sendPrompt("Plan my week", true);
    vi.advanceTimersByTime(1000);
    // The agent run announces no run id; the next prompt is a new one.
    await chat.flows.sendPrompt("Also next week", true);
    expect(chat.fake.callsOf("classify_continuation_prompt")).toEqual([]);
    expect(chat.fake.callsOf("classify_desktop_prompt")).toHaveLength(2);
  });

  it("a run of another plan, announced while a plan stays selected, is not continued", async () => {
    const chat = setup({ classify_desktop_prompt: { value: { classification: "quick_reply", reply: "Sure." } } });
    fake = chat.fake;
    chat.select(5);
    chat.dispatch({ type: "automation_started", payload: { execution_run_id: 41, automationId: 9 } });
    await chat.flows.sendPrompt("What did it do?", false);
    expect(chat.fake.callsOf("classify_continuation_prompt")).toEqual([]);
    expect(chat.fake.callsOf("classify_desktop_prompt")).toHaveLength(1);
  });

  it("opening a stopped run rebuilds its list", async () => {
    const chat = setup({ get_automation_by_id: { value: { id: 2, name: "x", objective: "Tidy the desktop" } } });
    fake = chat.fake;
    const step = (explanation: string | null, status: string, step_type = "action") => ({
      id: 1, step_number: 1, explanation, next_step: "later", status, error_message: null, step_type,
    });
    await chat.flows.openRun({
      run: { id: 12, automation_id: 2, status: "stopped", started_at: "", completed_at: null, completion_message: null, error_message: null, clipboard: null, additional_instructions: null },
      steps: [step("Open Finder", "completed"), step(null, "failed"), step("and?", "completed", "user_prompt")],
      automation_name: "Tidy",
    });
    expect(chat.fake.callsOf("get_automation_by_id")).toEqual([{ automationId: 2 }]);
    expect(chat.state().messages.map((m) => [m.type, m.content, m.metadata?.status])).toEqual([
      ["user_prompt", "Tidy the desktop", undefined],
      ["execution_step", "Open Finder", "completed"],
      ["execution_step", "later", "error"],
      ["user_prompt", "and?", undefined],
      ["stopped", "Task stopped by user", undefined],
    ]);
    expect(chat.state()).toMatchObject({ currentRunId: 12, currentAutomationId: 2 });
  });
});
