// A schedule as the native side lists it; `automation_name` only comes with
// the list of all schedules.
export interface Schedule {
  id: number;
  automation_id: number;
  automation_name?: string | null;
  recurrence_type: string;
  recurrence_days: number[] | null;
  execution_hour: number;
  execution_minute: number;
  timezone: string;
  is_active: boolean;
  next_run_at: string | null;
  last_run_at: string | null;
  persistent_run_id: number | null;
  continuation_prompt: string | null;
}

// One plan's schedules carry their days as the stored JSON text ("[1,3,5]"),
// the list of all schedules as a list; the page keeps a list either way.
export function withDayList(schedule: Omit<Schedule, "recurrence_days"> & { recurrence_days: unknown }): Schedule {
  return { ...schedule, recurrence_days: dayNumbers(schedule.recurrence_days) };
}

function dayNumbers(days: unknown): number[] | null {
  let list = days;
  if (typeof days === "string") {
    try {
      list = JSON.parse(days);
    } catch {
      return null;
    }
  }
  return Array.isArray(list) ? list.filter((d): d is number => typeof d === "number") : null;
}

export type RecurrenceType = "daily" | "weekdays" | "weekly";

export function planName(automationName: string | null | undefined, automationId: number): string {
  return automationName || `Task #${automationId}`;
}
