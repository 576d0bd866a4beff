import { describe, expect, it } from "vitest";
import { INITIAL_FORM, scheduleRequest, toggleDay, type ScheduleForm } from "./scheduleRequest";

const ZONE = "America/New_York";
const base = { automationId: 7, executionHour: 9, executionMinute: 0, timezone: ZONE };

describe("the create_schedule request", () => {
  it.each<[string, Partial<ScheduleForm>, number | null, Record<string, unknown>]>([
    ["daily", {}, null, { recurrenceType: "daily", recurrenceDays: null, persistentRunId: null, continuationPrompt: null }],
    ["weekdays ignores chosen days", { recurrenceType: "weekdays", days: [2] }, null, { recurrenceType: "weekdays", recurrenceDays: null, persistentRunId: null, continuationPrompt: null }],
    ["weekly sends its days ascending", { recurrenceType: "weekly", days: [5, 0, 3] }, null, { recurrenceType: "weekly", recurrenceDays: [0, 3, 5], persistentRunId: null, continuationPrompt: null }],
    ["continue mode sends the run and the trimmed prompt", { instructions: "  Email me a summary \n" }, 41, { recurrenceType: "daily", recurrenceDays: null, persistentRunId: 41, continuationPrompt: "Email me a summary" }],
    ["continue mode with blank instructions", { instructions: "   " }, 41, { recurrenceType: "daily", recurrenceDays: null, persistentRunId: 41, continuationPrompt: null }],
    ["fresh mode sends neither", { runMode: "fresh", instructions: "ignored" }, 41, { recurrenceType: "daily", recurrenceDays: null, persistentRunId: null, continuationPrompt: null }],
    ["instructions without a run are not sent", { instructions: "ignored" }, null, { recurrenceType: "daily", recurrenceDays: null, persistentRunId: null, continuationPrompt: null }],
  ])("%s", (_name, form, runId, expected) => {
    const request = scheduleRequest({ ...INITIAL_FORM, ...form }, 7, runId, ZONE);
    expect(request).toEqual({ args: { ...base, ...expected } });
    if ("args" in request) expect(Object.keys(request.args).sort()).toEqual(
      ["automationId", "continuationPrompt", "executionHour", "executionMinute", "persistentRunId", "recurrenceDays", "recurrenceType", "timezone"],
    );
  });

  it("stops a weekly schedule without a day", () => {
    expect(scheduleRequest({ ...INITIAL_FORM, recurrenceType: "weekly", days: [] }, 7, null, ZONE)).toEqual({ warning: "Select at least one day" });
  });

  it.each([
    [[1, 3, 5], 0, [0, 1, 3, 5]],
    [[1, 3, 5], 3, [1, 5]],
    [[], 6, [6]],
  ])("toggling %j with %i gives %j", (days, day, expected) => {
    expect(toggleDay(days, day)).toEqual(expected);
  });
});
