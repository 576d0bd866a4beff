import { describe, expect, it } from "vitest";
import { dayList, hourLabel, hourRangeLabel, recurrenceLabel, scheduleSummary, timeLabel } from "./labels";
import { storedSchedule } from "./testing";
import { withDayList } from "./types";

const SCHEDULE = storedSchedule();

describe("hour and time labels", () => {
  it.each([
    [0, "12 AM - 1 AM"],
    [1, "1 AM - 2 AM"],
    [11, "11 AM - 12 PM"],
    [12, "12 PM - 1 PM"],
    [13, "1 PM - 2 PM"],
    [23, "11 PM - 12 AM"],
  ])("hour %i reads %s", (hour, label) => {
    expect(hourRangeLabel(hour)).toBe(label);
  });

  it.each([
    [9, 0, "9 AM"],
    [9, 30, "9:30 AM"],
    [0, 5, "12:05 AM"],
    [12, 0, "12 PM"],
    [21, 45, "9:45 PM"],
  ])("%i:%i reads %s", (hour, minute, label) => {
    expect(timeLabel(hour, minute)).toBe(label);
  });

  it("labels the hour alone as the time on the hour", () => {
    for (let hour = 0; hour < 24; hour++) expect(hourLabel(hour)).toBe(timeLabel(hour, 0));
  });
});

describe("schedule summaries", () => {
  it.each([
    ["daily", null, 9, "Daily at 9 AM", "Daily"],
    ["weekdays", null, 0, "Weekdays at 12 AM", "Weekdays"],
    ["weekly", [1, 3, 5], 14, "Mon, Wed, Fri at 2 PM", "Mon, Wed, Fri"],
    ["weekly", [0, 7], 8, "Sun, ? at 8 AM", "Sun, ?"],
    ["weekly", [-1], 8, "? at 8 AM", "?"],
    ["monthly", null, 18, "monthly at 6 PM", "monthly"],
  ])("%s %j at %i", (type, days, hour, summary, recurrence) => {
    const schedule = { recurrence_type: type, recurrence_days: days, execution_hour: hour };
    expect(scheduleSummary(schedule)).toBe(summary);
    expect(recurrenceLabel(schedule)).toBe(recurrence);
  });

  it("lists no days for a weekly schedule stored without them", () => {
    expect(dayList(null)).toBe("");
  });
});

describe("schedule days as the native side sends them", () => {
  const stored = (recurrence_days: unknown) => withDayList({ ...SCHEDULE, recurrence_days }).recurrence_days;
  it.each<[string, unknown, number[] | null]>([
    ["a list", [1, 3, 5], [1, 3, 5]],
    ["the stored text", "[1,3,5]", [1, 3, 5]],
    ["no days", null, null],
    ["text that is not JSON", "[1,3", null],
    ["text of no list", '"Mon"', null],
    ["a list with other values", [2, "x", 4], [2, 4]],
  ])("%s", (_name, days, expected) => {
    expect(stored(days)).toEqual(expected);
  });

  it("summarises a plan's schedule read from its stored text", () => {
    expect(scheduleSummary(withDayList({ ...SCHEDULE, recurrence_type: "weekly", recurrence_days: "[1,3,5]", execution_hour: 14 }))).toBe("Mon, Wed, Fri at 2 PM");
  });
});
