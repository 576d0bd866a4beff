import type { Schedule } from "./types";

export const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] as const;

export function hourLabel(hour: number): string {
  const h12 = hour % 12 === 0 ? 12 : hour % 12;
  return `${h12} ${hour < 12 ? "AM" : "PM"}`;
}

// "9 AM" on the hour, "9:30 AM" otherwise.
export function timeLabel(hour: number, minute: number): string {
  if (!minute) return hourLabel(hour);
  const h12 = hour % 12 === 0 ? 12 : hour % 12;
  return `${h12}:${String(minute).padStart(2, "0")} ${hour < 12 ? "AM" : "PM"}`;
}

export function hourRangeLabel(hour: number): string {
  return `${hourLabel(hour)} - ${hourLabel((hour + 1) % 24)}`;
}

// Day numbers outside the week show as "?" rather than vanishing.
export function dayList(days: readonly number[] | null): string {
  return (days ?? []).map((day) => DAY_NAMES[day] ?? "?").join(", ");
}

type Recurrence = Pick<Schedule, "recurrence_type" | "recurrence_days">;

export function recurrenceLabel(schedule: Recurrence): string {
  switch (schedule.recurrence_type) {
    case "daily":
      return "Daily";
    case "weekdays":
      return "Weekdays";
    case "weekly":
      return dayList(schedule.recurrence_days);
    default:
      return schedule.recurrence_type;
  }
}

export function scheduleSummary(schedule: Recurrence & Pick<Schedule, "execution_hour">): string {
  return `${recurrenceLabel(schedule)} at ${hourLabel(schedule.execution_hour)}`;
}
