// Local calendar arithmetic is only tested where days have 23 or 25 hours.
process.env.TZ = "America/New_York";

import { describe, expect, it } from "vitest";
import type { RunRecord } from "../automation/types";
import { storedSchedule } from "./testing";
import type { Schedule } from "./types";
import { justFinished, placeWeek, runDot, upNext, weekButtonLabel, weekDays } from "./week";

const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h);
const ymd = (date: Date) => `${date.getMonth() + 1}/${date.getDate()}`;

function schedule(id: number, over: Partial<Schedule>): Schedule {
  return storedSchedule({ id, automation_id: id, automation_name: `Plan ${id}`, timezone: "America/New_York", ...over });
}

describe("the week shown", () => {
  it.each([
    ["the week summer time ends", local(2026, 11, 4), 0, ["11/1", "11/2", "11/3", "11/4", "11/5", "11/6", "11/7"]],
    ["the week summer time starts", local(2026, 3, 8, 0), 0, ["3/8", "3/9", "3/10", "3/11", "3/12", "3/13", "3/14"]],
    ["a week back across a change", local(2026, 11, 10), -1, ["11/1", "11/2", "11/3", "11/4", "11/5", "11/6", "11/7"]],
    ["on a Saturday night", local(2026, 6, 6, 23), 0, ["5/31", "6/1", "6/2", "6/3", "6/4", "6/5", "6/6"]],
  ])("%s runs Sunday to Saturday", (_name, now, offset, days) => {
    const week = weekDays(now, offset);
    expect(week.map(ymd)).toEqual(days);
    expect(week.map((d) => d.getDay())).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(week.every((d) => d.getHours() === 0)).toBe(true);
  });

  it.each([
    ["this week", local(2026, 6, 3), 0, "This Week"],
    ["within a month", local(2026, 6, 3), 1, "Jun 7 - 13, 2026"],
    ["across two months", local(2026, 6, 3), -1, "May 24 - 30, 2026"],
    ["across two months", local(2026, 7, 8), -1, "Jun 28 - Jul 4, 2026"],
    ["across two years", local(2026, 12, 16), 2, "Dec 27 - Jan 2, 2027"],
  ])("%s reads %s", (_name, now, offset, label) => {
    expect(weekButtonLabel(weekDays(now, offset), offset)).toBe(label);
  });
});

describe("placing schedules in the week", () => {
  const schedules = [
    schedule(1, { recurrence_type: "daily", execution_hour: 14 }),
    schedule(2, { recurrence_type: "weekdays", execution_hour: 9, execution_minute: 30 }),
    schedule(3, { recurrence_type: "weekly", recurrence_days: [0, 3], execution_hour: 9, execution_minute: 15 }),
    schedule(4, { recurrence_type: "daily", execution_hour: 8, is_active: false }),
    schedule(5, { recurrence_type: "weekly", recurrence_days: [6], execution_hour: 1 }),
  ];
  const ids = (placed: Schedule[][]) => placed.map((day) => day.map((s) => s.id));
  const pattern = [[3, 1], [2, 1], [2, 1], [3, 2, 1], [2, 1], [2, 1], [5, 1]];

  it.each([
    ["a week across the end of summer time", local(2026, 11, 4), 0],
    ["the next week", local(2026, 11, 4), 1],
    ["a week months away", local(2026, 11, 4), -30],
  ])("draws the same pattern on %s", (_name, now, offset) => {
    expect(ids(placeWeek(schedules, weekDays(now, offset)))).toEqual(pattern);
  });

  it("leaves the list it was given in its order", () => {
    const copy = [...schedules];
    placeWeek(copy, weekDays(local(2026, 11, 4), 0));
    expect(copy.map((s) => s.id)).toEqual([1, 2, 3, 4, 5]);
  });
});

describe("the up-next and just-finished boxes", () => {
  it("lists active schedules with a next run, soonest first, four at most", () => {
    const next = (id: number, at: string | null, active = true) => schedule(id, { next_run_at: at, is_active: active });
    const list = [
      next(1, "2026-06-03T13:00:00Z"),
      next(2, "2026-06-01T13:00:00-04:00"),
      next(3, null),
      next(4, "2026-06-01T12:00:00Z", false),
      next(5, "2026-06-02T09:00:00-04:00"),
      next(6, "2026-06-01T16:30:00Z"),
      next(7, "2026-06-04T00:00:00Z"),
    ];
    expect(upNext(list).map((s) => s.id)).toEqual([6, 2, 5, 1]);
  });

  it("lists the first four finished runs in the order loaded", () => {
    const run = (id: number, completed: string | null) => ({ run: { id, automation_id: 1, status: "completed", completed_at: completed }, steps: [], automation_name: null }) as unknown as RunRecord;
    const runs = [run(1, null), run(2, "b"), run(3, "a"), run(4, "c"), run(5, null), run(6, "d"), run(7, "e")];
    expect(justFinished(runs).map((r) => r.run.id)).toEqual([2, 3, 4, 6]);
  });

  it.each([
    ["completed", "green"],
    ["success", "green"],
    ["failed", "red"],
    ["error", "red"],
    ["stopped", "grey"],
    ["running", "blue"],
  ])("a %s run has a %s dot", (status, dot) => {
    expect(runDot(status)).toBe(dot);
  });
});
