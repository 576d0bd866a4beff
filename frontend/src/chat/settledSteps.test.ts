import { describe, expect, it } from "vitest";
import type { ExecutionStep } from "../automation/types";
import { message, type ChatMessage } from "./messages";
import { settleStepCards } from "./settledSteps";

let n = 0;
const at = () => ({ id: `m${++n}`, timestamp: "2026-01-01T00:00:00.000Z" });
const card = (explanation: string | null, liveRun: number | null = 1): ChatMessage =>
  message(at(), "execution_step", explanation || "Executing...", { explanation, status: "completed", error: null, liveRun });
const executing = (explanation: string): ChatMessage => {
  const shown = card(explanation);
  return { ...shown, metadata: { ...shown.metadata, status: "executing" } };
};
const stored = (explanation: string | null, status: string, error_message: string | null = null, step_type = "action"): ExecutionStep => ({
  id: ++n,
  step_number: n,
  explanation,
  next_step: null,
  status,
  error_message,
  step_type,
});
const shown = (messages: ChatMessage[]) => messages.map((m) => [m.content, m.metadata?.status, m.metadata?.error ?? null]);

describe("settling the step cards of a live run", () => {
  it.each<[string, ChatMessage[], ExecutionStep[], (string | null | undefined | unknown)[][]]>([
    [
      "each card takes its stored outcome and reason",
      [card("Open the folder"), card("Delete the archives"), card("Copy the report")],
      [stored("Open the folder", "completed"), stored("Delete the archives", "failed", "The user denied the command"), stored("Copy the report", "error", "Read-only share")],
      [["Open the folder", "completed", null], ["Delete the archives", "error", "The user denied the command"], ["Copy the report", "error", "Read-only share"]],
    ],
    [
      "a continuation's cards pair with the last stored steps, past the earlier run's",
      [card("Copy the report"), card("Copy the report", 2)],
      [stored("Copy the report", "completed"), stored("Go on", "completed", null, "user_prompt"), stored("Copy the report", "failed", "Disk full")],
      [["Copy the report", "completed", null], ["Copy the report", "error", "Disk full"]],
    ],
    [
      "a notice sent as a step keeps what it shows and the others still pair",
      [card("Wait for the upload"), card("Retrying in 2s"), card("Check the upload")],
      [stored("Wait for the upload", "completed", "Cut short by a stop"), stored("Check the upload", "failed", "Not uploaded")],
      [["Wait for the upload", "completed", "Cut short by a stop"], ["Retrying in 2s", "completed", null], ["Check the upload", "error", "Not uploaded"]],
    ],
    [
      "while the run goes on, the step still executing keeps its spinner and the ended one before it fails",
      [card("Parse the page"), executing("Parse the page")],
      [stored("Parse the page", "failed", "Parse error #1: No element found at index 999"), stored("Parse the page", "executing")],
      [["Parse the page", "error", "Parse error #1: No element found at index 999"], ["Parse the page", "executing", null]],
    ],
    [
      "a card without explanation pairs with a stored step without one",
      [card(null)],
      [stored(null, "failed", "Timed out")],
      [["Executing...", "error", "Timed out"]],
    ],
    [
      "stored steps of other kinds pair with no card",
      [card("Done")],
      [stored("Done", "failed", "No file"), stored("Done", "completed", null, "completion")],
      [["Done", "error", "No file"]],
    ],
  ])("%s", (_name, messages, steps, expected) => {
    expect(shown(settleStepCards(messages, messages.at(-1)?.metadata?.liveRun as number, steps))).toEqual(expected);
  });

  it("leaves the list as it is when nothing changes hands", () => {
    const messages = [card("Open the folder")];
    expect(settleStepCards(messages, 1, [stored("Something else", "failed")])).toBe(messages);
  });
});
