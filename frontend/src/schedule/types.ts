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

export type RecurrenceType = "daily" | "weekdays" | "weekly";

export function planName(automationName: string | null | undefined, automationId: number): string {
  return automationName || `Task #${automationId}`;
}
