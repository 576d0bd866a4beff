import type { RunRecord } from "../automation/types";
import type { Schedule } from "./types";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// Sunday to Saturday of the week `offset` weeks from the one holding `now`,
// each at local midnight. Built from calendar fields, not by adding 24 h, so
// a daylight-saving change inside the week moves no day.
export function weekDays(now: Date, offset: number): Date[] {
  const first = now.getDate() - now.getDay() + offset * 7;
  return Array.from({ length: 7 }, (_, i) => new Date(now.getFullYear(), now.getMonth(), first + i));
}

export function weekButtonLabel(days: readonly Date[], offset: number): string {
  if (offset === 0) return "This Week";
  const [start, end] = [days[0], days[6]];
  const to = start.getMonth() === end.getMonth() ? `${end.getDate()}` : `${MONTHS[end.getMonth()]} ${end.getDate()}`;
  return `${MONTHS[start.getMonth()]} ${start.getDate()} - ${to}, ${end.getFullYear()}`;
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function fallsOn(schedule: Schedule, weekday: number): boolean {
  switch (schedule.recurrence_type) {
    case "daily":
      return true;
    case "weekdays":
      return weekday >= 1 && weekday <= 5;
    case "weekly":
      return (schedule.recurrence_days ?? []).includes(weekday);
    default:
      return false;
  }
}

// The active schedules of each day of `days`, earliest first; the same
// weekly pattern for any week.
export function placeWeek(schedules: readonly Schedule[], days: readonly Date[]): Schedule[][] {
  const active = schedules
    .filter((s) => s.is_active)
    .sort((a, b) => a.execution_hour + a.execution_minute / 60 - (b.execution_hour + b.execution_minute / 60));
  return days.map((day) => active.filter((s) => fallsOn(s, day.getDay())));
}

const SHOWN = 4;

export function upNext(schedules: readonly Schedule[]): (Schedule & { next_run_at: string })[] {
  return schedules
    .filter((s): s is Schedule & { next_run_at: string } => s.is_active && !!s.next_run_at)
    .sort((a, b) => Date.parse(a.next_run_at) - Date.parse(b.next_run_at))
    .slice(0, SHOWN);
}

export function justFinished(runs: readonly RunRecord[]): RunRecord[] {
  return runs.filter((r) => r.run.completed_at).slice(0, SHOWN);
}

export type RunDot = "green" | "red" | "grey" | "blue";

export function runDot(status: string): RunDot {
  if (status === "completed" || status === "success") return "green";
  if (status === "failed" || status === "error") return "red";
  if (status === "stopped") return "grey";
  return "blue";
}
