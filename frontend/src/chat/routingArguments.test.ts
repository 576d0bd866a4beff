import { describe, expect, it } from "vitest";
import { message, type ChatMessage } from "./messages";
import {
  chatHistory,
  continuationClassifierArguments,
  continuationContext,
  desktopClassifierArguments,
  recentSteps,
  rolePrefix,
  taskName,
} from "./routingArguments";

const at = (timestamp = "2026-01-01T10:00:00.000Z") => ({ id: "m", timestamp });
const steps = (count: number): ChatMessage[] =>
  Array.from({ length: count }, (_, i) => message(at(), "execution_step", `do ${i + 1}`, { nextStep: i % 2 ? "then" : null }));

describe("routing arguments", () => {
  it("a first prompt is classified with nothing known", () => {
    expect(desktopClassifierArguments("open mail", [], Date.now())).toEqual({
      prompt: "open mail",
      lastObjective: null,
      lastCompletionMessage: null,
      timeSinceCompletionMs: null,
      chatHistory: null,
    });
  });

  it("tells the desktop classifier the first objective, the last completion and the time since", () => {
    const before = [
      message(at(), "user_prompt", "first"),
      message(at(), "completion", "old"),
      message(at(), "user_prompt", "second"),
      message(at("2026-01-01T10:00:05.000Z"), "completion", "new"),
    ];
    expect(desktopClassifierArguments("next", before, Date.parse("2026-01-01T10:00:07.500Z"))).toMatchObject({
      lastObjective: "first",
      lastCompletionMessage: "new",
      timeSinceCompletionMs: 2500,
      chatHistory: ["User: first", "User: second"],
    });
  });

  it("a completion of this very millisecond gives no time", () => {
    const before = [message(at("2026-01-01T10:00:00.000Z"), "completion", "x")];
    expect(desktopClassifierArguments("p", before, Date.parse("2026-01-01T10:00:00.000Z")).timeSinceCompletionMs).toBeNull();
  });

  it("25 steps send the last 20, numbered 1 to 20", () => {
    const list = recentSteps(steps(25));
    expect(list).toHaveLength(20);
    expect(list[0]).toBe("Step 1: do 6 → then");
    expect(list[1]).toBe("Step 2: do 7");
    expect(list[19]).toBe("Step 20: do 25");
  });

  it("the chat history holds the last 10 prompts and replies by role", () => {
    const list = Array.from({ length: 12 }, (_, i) => message(at(), i % 2 ? "quick_reply" : "user_prompt", `t${i}`));
    const history = chatHistory([...list, message(at(), "completion", "skipped")]);
    expect(history).toHaveLength(10);
    expect(history[0]).toBe("User: t2");
    expect(history[9]).toBe("Assistant: t11");
  });

  it("the continuation prefers the plan's objective and sends null for empty parts", () => {
    const before = [message(at(), "user_prompt", "typed objective")];
    const context = continuationContext(before, "stored objective");
    expect(continuationClassifierArguments("and now?", context, true)).toEqual({
      prompt: "and now?",
      previousObjective: "stored objective",
      previousCompletionMessage: null,
      recentSteps: null,
      chatHistory: ["User: typed objective"],
      isPlaying: true,
    });
    expect(continuationContext(before, null).previousObjective).toBe("typed objective");
  });

  it.each([
    ["Send the weekly report to my team now please", "Send the weekly report to"],
    ["two  spaces here", "two  spaces here"],
    ["short", "short"],
  ])("names the task %j as %j", (request, name) => {
    expect(taskName(request)).toBe(name);
  });

  it("a chosen role becomes the instruction prefix", () => {
    expect(rolePrefix({ name: "Analyst", content: "Be precise." })).toBe("[Role: Analyst]\nBe precise.\n\n");
    expect(rolePrefix(null)).toBe("");
  });
});
