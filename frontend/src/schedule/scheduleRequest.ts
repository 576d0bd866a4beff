import type { RecurrenceType } from "./types";

export interface ScheduleForm {
  recurrenceType: RecurrenceType;
  days: number[];
  hour: number;
  runMode: "continue" | "fresh";
  instructions: string;
}

export const INITIAL_FORM: ScheduleForm = { recurrenceType: "daily", days: [1, 3, 5], hour: 9, runMode: "continue", instructions: "" };

// The zone the page's clock runs in; the native scheduler computes in the
// same process environment.
export function pageTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export function toggleDay(days: readonly number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b);
}

// The `create_schedule` arguments, or the warning that stops the request.
export function scheduleRequest(
  form: ScheduleForm,
  automationId: number,
  runId: number | null,
  timezone: string,
): { args: Record<string, unknown> } | { warning: string } {
  const weekly = form.recurrenceType === "weekly";
  if (weekly && form.days.length === 0) return { warning: "Select at least one day" };
  const continuing = runId !== null && form.runMode === "continue";
  const prompt = form.instructions.trim();
  return {
    args: {
      automationId,
      recurrenceType: form.recurrenceType,
      recurrenceDays: weekly ? [...form.days].sort((a, b) => a - b) : null,
      executionHour: form.hour,
      executionMinute: 0,
      timezone,
      persistentRunId: continuing ? runId : null,
      continuationPrompt: continuing && prompt ? prompt : null,
    },
  };
}
