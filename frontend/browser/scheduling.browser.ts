import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { storedSchedule } from "../src/schedule/testing";
import { weekButtonLabel, weekDays } from "../src/schedule/week";
import { BUILT_ANSWERS, SETTINGS_TAB_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, SHOTS, type PageRun } from "./harness";

const PLAN = { id: 7, name: "Sort downloads", objective: "Sort my downloads folder by type", nl_description: "Groups files by type" };
const SCRIPT = { ...PLAN, steps: [{ id: 1, action: "click", target: "Downloads", description: "Open Downloads", params: null }], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" };
const RUN = {
  run: { id: 41, automation_id: 7, status: "completed", started_at: "2026-06-01T08:00:00Z", completed_at: "2026-06-01T08:05:00Z", completion_message: "Sorted 12 files", error_message: null, clipboard: null, additional_instructions: null },
  steps: [],
  automation_name: "Sort downloads",
};
// `over` may carry the days in their stored text form.
const schedule = (id: number, over: Record<string, unknown>) => ({ ...storedSchedule({ id }), ...over });
const BASE = {
  ...BUILT_ANSWERS,
  get_automations_paginated: { pages: [PLAN] },
  get_automation_history: { value: [] },
  get_execution_history_paginated: { pages: [RUN] },
  get_all_schedules: { value: [] },
  check_accessibility_permissions: { value: true },
  start_keyboard_monitoring: { value: "Keyboard monitoring started" },
  get_automation_by_id: { value: PLAN },
  get_automation_script: { value: SCRIPT },
  get_schedules_for_automation: { value: [] },
  create_schedule: { value: 3 },
  get_all_skills: { value: [] },
};

const session = browserSession();

const focused = (run: PageRun) => run.page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim());

async function openFinishedRun(run: PageRun) {
  await run.page.locator("[data-run='41'] .sidebar__row-main").click();
  await run.page.getByRole("button", { name: "Schedule", exact: true }).waitFor();
}

describe("scheduling in Chromium", () => {
  it("schedules a finished run: a weekly schedule needs a day, continue mode sends the run and the trimmed prompt", async () => {
    const run = await openPage(session, BASE);
    const { page } = run;
    await openFinishedRun(run);
    await page.getByRole("button", { name: "Schedule", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Schedule Task" });
    await dialog.getByText("Sort downloads").waitFor();
    expect(await run.callsOf("get_schedules_for_automation")).toEqual([{ automationId: 7 }]);

    await dialog.getByLabel("Weekly (select days)").check();
    for (const day of ["Mon", "Wed", "Fri"]) await dialog.getByRole("button", { name: day }).click();
    await dialog.getByRole("button", { name: "Add Schedule" }).click();
    await page.locator(".toasts").getByText("Select at least one day").waitFor();
    expect(await run.callsOf("create_schedule")).toEqual([]);

    await dialog.getByRole("button", { name: "Tue" }).click();
    await dialog.getByRole("button", { name: "Sat" }).click();
    await dialog.getByRole("combobox").selectOption({ label: "2 PM - 3 PM" });
    await dialog.getByPlaceholder("e.g. Check for new updates and email me a summary").fill("  Email me a summary \n");
    await dialog.getByText('Your instructions will be used instead of the default "Continue this run" prompt').waitFor();
    await page.screenshot({ path: join(SHOTS, "schedule-dialog.png") });
    // One plan's schedules carry their days as stored text.
    await run.answer("get_schedules_for_automation", { value: [schedule(3, { recurrence_type: "weekly", recurrence_days: "[2,6]", execution_hour: 14, persistent_run_id: 41 })] });
    await dialog.getByRole("button", { name: "Add Schedule" }).click();
    await page.locator(".toasts").getByText("Task will run weekly at 2 PM").waitFor();
    const zone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(await run.callsOf("create_schedule")).toEqual([
      { automationId: 7, recurrenceType: "weekly", recurrenceDays: [2, 6], executionHour: 14, executionMinute: 0, timezone: zone, persistentRunId: 41, continuationPrompt: "Email me a summary" },
    ]);
    // The list is reloaded and the form starts again.
    await dialog.getByText("Tue, Sat at 2 PM").waitFor();
    expect(await run.callsOf("get_schedules_for_automation")).toHaveLength(2);
    expect(await dialog.getByLabel("Daily").isChecked()).toBe(true);
    expect(await dialog.getByRole("combobox").inputValue()).toBe("9");
    expect(await dialog.getByPlaceholder("e.g. Check for new updates and email me a summary").inputValue()).toBe("");

    // Fresh mode sends neither the run nor the prompt.
    await dialog.getByLabel("Run fresh each time").check();
    await dialog.getByText("Task will start from scratch each time it runs").waitFor();
    await dialog.getByRole("button", { name: "Add Schedule" }).click();
    await expect.poll(() => run.callsOf("create_schedule")).toHaveLength(2);
    expect((await run.callsOf("create_schedule"))[1]).toMatchObject({ recurrenceType: "daily", recurrenceDays: null, persistentRunId: null, continuationPrompt: null });
    await page.clock.runFor(5000);
    await page.screenshot({ path: join(SHOTS, "schedule-dialog-listed.png") });
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("creates a schedule with the keyboard alone and gives focus back when the dialog closes", async () => {
    const run = await openPage(session, BASE);
    const { page } = run;
    await openFinishedRun(run);
    await page.getByRole("button", { name: "Schedule", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Schedule Task" }).waitFor();
    for (let i = 0; i < 12 && (await page.evaluate(() => document.activeElement?.tagName)) !== "SELECT"; i++) await page.keyboard.press("Shift+Tab");
    await page.keyboard.type("2");
    for (let i = 0; i < 12 && (await focused(run)) !== "Add Schedule"; i++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => run.callsOf("create_schedule")).toHaveLength(1);
    expect((await run.callsOf("create_schedule"))[0]).toMatchObject({ recurrenceType: "daily", executionHour: 14, persistentRunId: 41 });
    await page.keyboard.press("Escape");
    expect(await page.getByRole("dialog", { name: "Schedule Task" }).count()).toBe(0);
    expect(await focused(run)).toBe("Schedule");
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("draws the week's calendar, moves between weeks and removes from the popover", async () => {
    const soon = (minutes: number) => new Date(Date.parse("2026-06-01T09:01:00Z") + minutes * 60_000).toISOString();
    const run = await openPage(session, {
      ...BASE,
      get_all_schedules: {
        value: [
          schedule(1, { recurrence_type: "daily", execution_hour: 14, next_run_at: soon(300) }),
          schedule(2, { recurrence_type: "weekdays", execution_hour: 9, execution_minute: 30, automation_name: "Morning mail", next_run_at: soon(29) }),
          schedule(3, { recurrence_type: "weekly", recurrence_days: [0, 3], execution_hour: 9, execution_minute: 15, automation_name: null, automation_id: 12, persistent_run_id: 41, continuation_prompt: "Email me a summary" }),
          schedule(4, { recurrence_type: "daily", execution_hour: 8, automation_name: "Paused", is_active: false }),
        ],
      },
      get_automation_execution_history: { value: [RUN] },
      delete_schedule: { value: null },
    });
    const { page } = run;
    await page.getByRole("button", { name: "Calendar" }).click();
    await page.getByRole("heading", { name: "Schedule" }).waitFor();
    expect(await run.callsOf("get_automation_execution_history")).toEqual([{ limit: 8 }]);
    const now = new Date(await page.evaluate(() => Date.now()));
    const dayEntries = () =>
      page.locator(".calendar__day").evaluateAll((days) => days.map((d) => [...d.querySelectorAll(".calendar__entry")].map((e) => e.textContent)));
    const pattern = await dayEntries();
    expect(pattern[0]).toEqual(["Task #129:15 AM", "Sort downloads2 PM"]);
    expect(pattern[3]).toEqual(["Task #129:15 AM", "Morning mail9:30 AM", "Sort downloads2 PM"]);
    expect(pattern.flat().some((e) => e?.includes("Paused"))).toBe(false);
    expect(await page.locator(".calendar__box").first().innerText()).toContain("Weekdays · 9:30 AM\nin 29m");
    expect(await page.locator(".calendar__box").last().innerText()).toContain("Sorted 12 files");
    await page.screenshot({ path: join(SHOTS, "calendar-week.png") });

    const middle = page.locator(".calendar__nav .button");
    expect(await middle.innerText()).toBe("This Week");
    await page.getByRole("button", { name: "Next week" }).click();
    expect(await middle.innerText()).toBe(weekButtonLabel(weekDays(now, 1), 1));
    expect(await dayEntries()).toEqual(pattern);
    await page.getByRole("button", { name: "Previous week" }).click();
    await page.getByRole("button", { name: "Previous week" }).click();
    expect(await middle.innerText()).toBe(weekButtonLabel(weekDays(now, -1), -1));
    await middle.click();
    expect(await middle.innerText()).toBe("This Week");

    // The popover opens and closes from the keyboard, focus back on its entry.
    const entry = page.locator(".calendar__day").nth(3).locator(".calendar__entry").first();
    await entry.focus();
    await page.keyboard.press("Enter");
    const popover = page.getByRole("dialog", { name: "Task #12" });
    await popover.getByText("Continuation mode").waitFor();
    expect(await popover.innerText()).toContain("Email me a summary");
    await page.screenshot({ path: join(SHOTS, "calendar-popover.png") });
    await page.keyboard.press("Escape");
    expect(await popover.count()).toBe(0);
    expect(await entry.evaluate((el) => el === document.activeElement)).toBe(true);

    await entry.click();
    await popover.getByRole("button", { name: "Remove" }).click();
    await page.locator(".toasts").getByText("Schedule removed").waitFor();
    expect(await run.callsOf("delete_schedule")).toEqual([{ scheduleId: 3 }]);
    expect((await dayEntries())[0]).toEqual(["Sort downloads2 PM"]);

    // "Edit Schedule" opens the plan's dialog without a run.
    await page.locator(".calendar__day").first().locator(".calendar__entry").click();
    await page.getByRole("dialog", { name: "Sort downloads" }).getByRole("button", { name: "Edit Schedule" }).click();
    const dialog = page.getByRole("dialog", { name: "Schedule Task" });
    await dialog.waitFor();
    expect(await dialog.getByText("Run mode").count()).toBe(0);
    await dialog.getByRole("button", { name: "Close" }).click();

    // A native change reloads both lists.
    await run.answer("get_all_schedules", { value: [] });
    await run.emit("schedule_changed", {});
    await page.getByText("No scheduled tasks").waitFor();
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});

describe("recording, editing and the update notice in Chromium", () => {
  const settings = (key: string) => ({
    value: [
      { setting_key: "api_choice", setting_value: "openai" },
      { setting_key: "api_key_open_ai", setting_value: key },
    ],
  });
  // A stored key and a recorder that starts and stops; the stop answers `plan`.
  const recordingAnswers = (plan: number | null) => ({
    ...BASE,
    get_latest_settings: settings("••••••••"),
    start_recording_automation: { value: null },
    record_single_activity: { value: null },
    stop_recording_automation: { value: plan },
    stop_recording: { value: null },
  });
  async function fillRecordingDialog(run: PageRun) {
    await run.page.getByRole("button", { name: "Task Plans" }).click();
    await run.page.getByRole("button", { name: "Record new task" }).click();
    const dialog = run.page.getByRole("dialog", { name: "Create New Task" });
    expect(await dialog.getByRole("button", { name: "Start Recording" }).isDisabled()).toBe(true);
    await dialog.getByPlaceholder("Enter a descriptive name (e.g., 'Export Monthly Sales Report')").fill("Export report");
    await dialog.getByPlaceholder("Describe what you want to accomplish with this task...").fill("Export the monthly report");
    return dialog;
  }

  it("opens Settings and starts nothing when OpenAI has no key", async () => {
    const run = await openPage(session, { ...BASE, ...SETTINGS_TAB_ANSWERS, get_latest_settings: settings("") });
    const dialog = await fillRecordingDialog(run);
    await dialog.getByRole("button", { name: "Start Recording" }).click();
    await run.page.locator(".toasts").getByText("Provide the necessary keys in Settings to continue").waitFor();
    await run.page.getByRole("dialog", { name: "Settings" }).waitFor();
    expect(await run.callsOf("start_recording_automation")).toEqual([]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("records with a stored key, shows the overlay and its failure, and stops from the sidebar", async () => {
    const run = await openPage(session, recordingAnswers(9));
    const { page } = run;
    const dialog = await fillRecordingDialog(run);
    await page.screenshot({ path: join(SHOTS, "recording-dialog.png") });
    await dialog.getByRole("button", { name: "Start Recording" }).click();
    await page.locator(".toasts").getByText('Recording "Export report" - perform the actions you want to automate').waitFor();
    expect(await run.callsOf("start_recording_automation")).toEqual([{ objective: "Export the monthly report", name: "Export report" }]);
    await run.emit("recording_status", { isRecording: true, isProcessing: false, automationId: 9 });
    await page.getByRole("button", { name: "Recording... Click to stop" }).click();
    await expect.poll(() => run.callsOf("stop_recording_automation")).toHaveLength(1);
    expect(await run.callsOf("stop_recording")).toEqual([{}]);

    await run.emit("recording_status", { isRecording: false, isProcessing: true, automationId: 9 });
    const overlay = page.getByRole("alertdialog");
    await overlay.getByText("Analyzing Your Actions").waitFor();
    await page.clock.runFor(3000);
    await overlay.getByText("Creating Action Script").waitFor();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    expect(await overlay.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.screenshot({ path: join(SHOTS, "recording-overlay.png") });
    await run.emit("recording_status", { isRecording: false, isProcessing: false, automationId: 9, status: "Automation processed with errors", error: "Database error: disk is full" });
    await page.locator(".toasts").getByText("Database error: disk is full").waitFor();
    expect(await overlay.count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("says in plain words that an empty recording recorded nothing, and names the placeholder plan it kept", async () => {
    const run = await openPage(session, { ...recordingAnswers(9), get_automation_by_id: { value: { id: 9, name: "Export report", objective: "Export the monthly report" } } });
    const { page } = run;
    const dialog = await fillRecordingDialog(run);
    await dialog.getByRole("button", { name: "Start Recording" }).click();
    await page.locator(".toasts").getByText('Recording "Export report" - perform the actions you want to automate').waitFor();
    await run.emit("recording_status", { isRecording: true, isProcessing: false, automationId: 9 });
    await page.getByRole("button", { name: "Recording... Click to stop" }).click();
    await run.emit("recording_status", { isRecording: false, isProcessing: true, automationId: 9, status: "Processing automation events with AI..." });
    await run.emit("recording_status", {
      isRecording: false,
      isProcessing: false,
      automationId: 9,
      status: "Automation processed with errors",
      error: "LLM processing failed: No activity logs found for automation 9",
    });
    await page.locator(".toasts").getByText('No actions were captured between the start and the stop, so "Export report" was saved as a placeholder task plan.').waitFor();
    expect(await page.locator(".toasts").textContent()).toContain("Nothing was recorded");
    expect(await page.locator(".toasts").textContent()).not.toContain("Failed to create the task plan");
    expect(await page.locator(".toasts").textContent()).not.toContain("no task plan was made");
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await expect.poll(() => run.callsOf("get_automation_script")).toEqual([{ automationId: 9 }]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("saves a renamed plan with its steps unchanged; the open run takes the new name, and goes with its conversation when another plan is chosen", async () => {
    const OTHER = { id: 8, name: "Back up photos", objective: "Copy the photos to the backup disk", nl_description: null };
    const run = await openPage(session, { ...BASE, get_automations_paginated: { pages: [PLAN, OTHER] }, update_automation_script: { value: null } });
    const { page } = run;
    await openFinishedRun(run);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    const editor = page.getByRole("form", { name: "Edit task plan" });
    await editor.getByLabel("Name", { exact: true }).fill("Sort my downloads");
    const plan = editor.getByLabel("Task Plan", { exact: true });
    await plan.focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    // The keys stayed in the text: the history did not move to another run.
    expect(await page.locator(".sidebar__row--selected[data-run='41']").count()).toBe(1);
    await page.screenshot({ path: join(SHOTS, "script-editor.png") });
    // The lists the save reloads hold the new name, as the native side's do.
    await run.answer("get_automations_paginated", { pages: [{ ...PLAN, name: "Sort my downloads" }, OTHER] });
    await editor.getByRole("button", { name: "Save Changes" }).click();
    await page.locator(".toasts").getByText("Script saved").waitFor();
    expect(await run.callsOf("update_automation_script")).toEqual([
      { automationId: 7, script: { ...SCRIPT, name: "Sort my downloads" } },
    ]);
    await expect.poll(() => page.locator(".run-header__name").textContent()).toBe("Sort my downloads");
    expect(await page.getByText("Sorted 12 files").count()).toBeGreaterThan(0);

    await page.getByRole("button", { name: "Task Plans" }).click();
    await page.locator("[data-plan='8'] .sidebar__row-main").click();
    await expect.poll(() => page.locator(".run-header").count()).toBe(0);
    expect(await page.getByText("Sorted 12 files").count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("offers an update, without notes for an empty body, and gives the buttons back after a failure", async () => {
    const run = await openPage(session, { ...BASE, install_update: { error: "Signature check failed", delayMs: 500 } });
    const { page } = run;
    await run.emit("update-available", { version: "0.2.0", date: "2026-12-01", body: "" });
    const card = page.getByRole("dialog", { name: "Update Available" });
    await card.getByText("Version 0.2.0").waitFor();
    expect(await card.getByText("What's New:").count()).toBe(0);
    await card.getByRole("button", { name: "Later" }).click();
    expect(await card.count()).toBe(0);

    await run.emit("update-available", { version: "0.2.1", date: "2026-12-02", body: "Faster runs\nA week calendar\nFixes\nMore fixes" });
    await card.getByText("What's New:").waitFor();
    await page.screenshot({ path: join(SHOTS, "update-notice.png"), animations: "disabled" });
    await card.getByRole("button", { name: "Update" }).click();
    expect(await card.getByRole("button", { name: "Installing..." }).isDisabled()).toBe(true);
    await page.clock.runFor(500);
    await page.locator(".toasts").getByText("Signature check failed").waitFor();
    expect(await card.getByRole("button", { name: "Update" }).isEnabled()).toBe(true);
    expect(await run.callsOf("install_update")).toEqual([{}]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("ignores the test-page parameter in the product build", async () => {
    const page = await (await session.browser.newContext()).newPage();
    await page.goto(`${session.url}?chromeAutomation=true`);
    await page.locator("#root > *").first().waitFor({ state: "attached" });
    expect(await page.getByRole("heading", { name: "App Automation" }).count()).toBe(0);
    await page.context().close();
  });
});
