import { describe, expect, it } from "vitest";
import { groupForDisplay } from "./grouping";
import { inputMode } from "./inputMode";
import { message, type MessageType } from "./messages";

const list = (...types: MessageType[]) => types.map((t, i) => message({ id: `m${i}`, timestamp: "" }, t, t));

describe("grouping for display", () => {
  it.each<[string, MessageType[], string[]]>([
    ["steps before a completion fold", ["user_prompt", "execution_step", "execution_step", "execution_step", "completion"], ["user_prompt", "3 steps", "completion"]],
    ["steps before a quick reply stay single", ["execution_step", "execution_step", "execution_step", "quick_reply"], ["execution_step", "execution_step", "execution_step", "quick_reply"]],
    ["phases fold with the steps", ["phase_plan", "execution_step", "stopped"], ["2 steps", "stopped"]],
    ["running steps at the end stay single", ["execution_step", "execution_step"], ["execution_step", "execution_step"]],
    ["an error closes a run too", ["execution_step", "error"], ["1 steps", "error"]],
  ])("%s", (_name, types, expected) => {
    expect(groupForDisplay(list(...types)).map((item) => (item.kind === "steps" ? `${item.messages.length} steps` : item.message.type))).toEqual(expected);
  });
});

describe("input mode", () => {
  it.each<[string, MessageType[], boolean, boolean, string]>([
    ["no messages", [], true, true, "idle"],
    ["routing", ["user_prompt"], true, false, "planning"],
    ["a run plays", ["user_prompt", "execution_step"], false, true, "executing"],
    ["after a completion", ["user_prompt", "completion"], false, false, "completed"],
    ["after a stop", ["user_prompt", "stopped"], false, false, "completed"],
    ["after an error", ["error"], false, false, "completed"],
    ["after a quick reply", ["completion", "quick_reply"], false, false, "idle"],
    ["a question asked before the task", ["user_prompt", "clarification_ask"], false, false, "idle"],
  ])("%s gives %s", (_name, types, planning, playing, expected) => {
    expect(inputMode(list(...types), planning, playing)).toBe(expected);
  });
});
