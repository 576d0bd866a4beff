import type { Schedule } from "./types";

// A stored schedule for tests: daily at 9:00 UTC, active, never run.
export function storedSchedule(over: Partial<Schedule> = {}): Schedule {
  return {
    id: 1,
    automation_id: 7,
    automation_name: "Sort downloads",
    recurrence_type: "daily",
    recurrence_days: null,
    execution_hour: 9,
    execution_minute: 0,
    timezone: "UTC",
    is_active: true,
    next_run_at: null,
    last_run_at: null,
    persistent_run_id: null,
    continuation_prompt: null,
    ...over,
  };
}
