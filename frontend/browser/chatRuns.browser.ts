import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, SHOTS, type PageRun } from "./harness";

const SORT = { id: 7, name: "Sort downloads", objective: "Sort my downloads folder by type", nl_description: null };
const MAIL = { id: 8, name: "Mail the report", objective: "Mail the weekly report", nl_description: null };
const script = (plan: typeof SORT) => ({ ...plan, steps: [], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" });
const storedRun = (id: number, status: string, extra: Record<string, unknown> = {}) => ({
  id,
  automation_id: 7,
  status,
  started_at: "2026-06-01T08:00:00Z",
  completed_at: "2026-06-01T08:05:00Z",
  completion_message: null,
  error_message: null,
  clipboard: null,
  additional_instructions: null,
  ...extra,
});
const row = (step_number: number, explanation: string, status: string, error_message: string | null = null, step_type = "action") => ({
  id: step_number,
  step_number,
  explanation,
  next_step: null,
  status,
  error_message,
  step_type,
});

const session = browserSession();

const CONTINUE = "Continue this task... (e.g., 'Now also export to PDF')";
const IDLE = "Tell me what you want done and I'll figure out the rest...";
const placeholder = (run: PageRun) => run.page.getByRole("textbox", { name: "Message" }).getAttribute("placeholder");

async function send(run: PageRun, text: string) {
  const box = run.page.getByRole("textbox", { name: "Message" });
  await box.fill(text);
  await box.press("Enter");
}

// The plans listed: the other plan first, so that Arrow Down reaches it from
// the plan of the run and from no selection alike.
const PLANS = {
  ...START_ANSWERS,
  get_automations_paginated: { pages: [MAIL, SORT] },
  get_automation_script: { value: script(SORT) },
  get_automation_by_id: { value: SORT },
  classify_desktop_prompt: { value: { classification: "new_task", reply: null, clarification_question: null } },
  generate_synthetic_automation: { value: { success: true, automation_id: 7, direct_response: null, error: null } },
  play_automation: { value: null },
  classify_continuation_prompt: { value: { classification: "continuation", reply: null } },
  continue_automation_task: { value: null },
};

const HISTORY_RUN = {
  run: storedRun(39, "completed", { completion_message: "Sorted 3 files" }),
  steps: [row(1, "Open the Downloads folder", "completed")],
  automation_name: "Sort downloads",
};

// A typed task starts as plan 7, run 41, with its first step.
async function startTypedTask(run: PageRun) {
  await send(run, "Sort my downloads folder by type");
  await run.page.getByText("Task created — starting execution...").waitFor();
  await run.page.clock.runFor(1000);
  await expect.poll(() => run.callsOf("play_automation")).toHaveLength(1);
  await run.emit("playback_status", { agentMode: false, isPlaying: true, progress: 0, statusMessage: "Starting automation..." });
  await run.emit("automation_started", { automationId: 7, automationName: "Sort downloads", execution_run_id: 41 });
  await run.emit("automation_step", { automationId: 7, explanation: "Open the Downloads folder", nextStep: null, status: "executing" });
}

// ... and ends.
async function runTypedTask(run: PageRun) {
  await startTypedTask(run);
  await run.emit("automation_completion_message", { message: "Sorted 12 files" });
  await run.emit("automation_stopped", { clipboard: null });
  await run.page.getByText("Sorted 12 files").waitFor();
}

describe("runs in the chat in Chromium", () => {
  // Whatever the chat showed, a prompt under another plan never continues the
  // run of the earlier one (the native side refuses that continuation).
  it.each([
    ["a run that just ran", "a click", false, true],
    ["a run that just ran", "Arrow Down", false, true],
    ["a run opened from the history", "a click", true, false],
    ["a run opened from the history", "Arrow Down", true, false],
  ])("after %s, choosing another plan by %s makes the next prompt a new one", async (_shown, way, fromHistory, listKept) => {
    const run = await openPage(session, {
      ...PLANS,
      get_execution_history_paginated: { pages: [HISTORY_RUN] },
      get_execution_details_command: { value: { run: storedRun(41, "completed"), steps: [row(1, "Open the Downloads folder", "completed")] } },
    });
    const { page } = run;
    await runTypedTask(run);
    if (fromHistory) {
      await page.locator("[data-run='39'] .sidebar__row-main").click();
      await page.getByText("Sorted 3 files").waitFor();
    }
    // The box offers to continue only while the next prompt would.
    await expect.poll(() => placeholder(run)).toBe(CONTINUE);

    await page.getByRole("button", { name: "Task Plans" }).click();
    if (way === "a click") await page.locator("[data-plan='8'] .sidebar__row-main").click();
    else await page.keyboard.press("ArrowDown");
    await expect.poll(() => page.locator("[data-plan='8'] .sidebar__row-main").getAttribute("aria-current")).toBe("true");
    // The list stays as it was, but a run opened from the history goes with its header.
    expect(await page.getByText("Sorted 12 files").count()).toBe(listKept ? 1 : 0);
    expect(await page.getByText("Sorted 3 files").count()).toBe(0);
    expect(await placeholder(run)).toBe(IDLE);

    await send(run, "Mail the weekly report to the team");
    await expect.poll(() => run.callsOf("generate_synthetic_automation")).toHaveLength(2);
    expect((await run.callsOf("classify_desktop_prompt")).map((c) => c.prompt)).toEqual(["Sort my downloads folder by type", "Mail the weekly report to the team"]);
    expect(await run.callsOf("classify_continuation_prompt")).toEqual([]);
    expect(await run.callsOf("continue_automation_task")).toEqual([]);
    expect(await page.locator("[data-type=error]").count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("still continues the run when its own plan is chosen", async () => {
    const run = await openPage(session, {
      ...PLANS,
      get_execution_details_command: { value: { run: storedRun(41, "completed"), steps: [row(1, "Open the Downloads folder", "completed")] } },
    });
    await runTypedTask(run);
    await run.page.getByRole("button", { name: "Task Plans" }).click();
    await run.page.locator("[data-plan='7'] .sidebar__row-main").click();
    expect(await placeholder(run)).toBe(CONTINUE);
    await send(run, "Now the Desktop too");
    await expect.poll(() => run.callsOf("continue_automation_task")).toHaveLength(1);
    expect((await run.callsOf("continue_automation_task"))[0]).toMatchObject({ automationId: 7, executionRunId: 41 });
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  // The store holds each step's outcome; the live cards show it once the run
  // has ended, as the run opened from the history does.
  const STORED_STEPS = [
    row(1, "Open a terminal in the Downloads folder", "completed"),
    row(2, "Delete the old archives", "failed", "The user denied the command: rm -r archives"),
    row(3, "Copy the report to the share", "failed", "Copy failed: the share is read-only"),
  ];
  const ENDED_RUN = {
    run: storedRun(41, "failed", { error_message: "The task could not be finished" }),
    steps: STORED_STEPS,
    automation_name: "Sort downloads",
  };
  const cards = (run: PageRun) =>
    run.page.locator(".card--step").evaluateAll((found) => found.map((card) => [card.className, card.querySelector(".card__text")?.textContent, card.querySelector(".card__error")?.textContent ?? null]));

  it.each([
    ["a task run", { automationId: 7, automationName: "Sort downloads", execution_run_id: 41 }, {}],
    ["an agent run", { automationId: 7, automationName: "Sort downloads", agentMode: true }, { agentMode: true }],
  ])("after %s ends, a denied and a failed step show failure and the reason", async (name, announcement, extra) => {
    const run = await openPage(session, {
      ...START_ANSWERS,
      get_automations_paginated: { pages: [SORT] },
      get_execution_history_paginated: { pages: [ENDED_RUN] },
      get_execution_details_command: { value: ENDED_RUN },
      get_automation_by_id: { value: SORT },
    });
    const { page } = run;
    await run.emit("automation_started", announcement);
    for (const step of STORED_STEPS) await run.emit("automation_step", { automationId: 7, explanation: step.explanation, nextStep: null, ...extra });
    await run.emit("automation_step", { explanation: "LLM call failed, retrying in 2s... (timeout)", agentMode: true, retry: true });
    await run.emit("automation_failed");
    await run.emit("automation_stopped", { clipboard: null });
    await page.getByRole("button", { name: /steps executed/ }).click();
    await expect.poll(() => page.locator(".card--step-error").count()).toBe(2);
    const live = await cards(run);
    expect(live.slice(0, 3)).toEqual([
      [expect.stringContaining("card--step-completed"), "Open a terminal in the Downloads folder", null],
      [expect.stringContaining("card--step-error"), "Delete the old archives", "The user denied the command: rm -r archives"],
      [expect.stringContaining("card--step-error"), "Copy the report to the share", "Copy failed: the share is read-only"],
    ]);
    await page.screenshot({ path: join(SHOTS, `ended-run-steps-${name.replace(/ /g, "-")}.png`) });

    // The same run opened from the history shows the same cards.
    await page.locator("[data-run='41'] .sidebar__row-main").click();
    await page.getByRole("button", { name: "Run Again" }).waitFor();
    await page.getByRole("button", { name: /steps executed/ }).click();
    expect(await cards(run)).toEqual(live.slice(0, 3));
    expect(run.problems).toEqual([]);
    await run.finish();
  });
  // A run that fails says so while it is on screen, in the native side's
  // words: its failed status, its own stop (an empty object), its failure.
  const failedRun = async (run: PageRun, failure: string) => {
    await run.emit("playback_status", { agentMode: false, isPlaying: false, progress: 0, statusMessage: failure });
    await run.emit("automation_stopped", {});
    await run.emit("automation_failed");
  };
  const UNREACHABLE = "Automation failed: Failed to send request to Claude API: Couldn't connect to server";
  it.each([
    ["the model is unreachable", [], UNREACHABLE],
    [
      "three replies in a row do not parse",
      [row(2, "Click the Save button", "failed", "Parse error #1: No element found at index 999"), row(3, "Click the Save button", "failed", "Parse error #2: No element found at index 999")],
      "Automation failed: Automation terminated after 3 consecutive parse errors. Last error: No element found at index 999",
    ],
  ])("when %s, the run shows its failure and why, not a stop", async (name, failedSteps, failure) => {
    const steps = [row(1, "Open the Downloads folder", "completed"), ...failedSteps];
    const run = await openPage(session, {
      ...PLANS,
      get_execution_details_command: { value: { run: storedRun(41, "failed", { error_message: failure.replace("Automation failed: ", "") }), steps } },
    });
    const { page } = run;
    await startTypedTask(run);
    for (const step of failedSteps) await run.emit("automation_step", { automationId: 7, explanation: step.explanation, nextStep: null, status: "executing" });
    await failedRun(run, failure);
    await page.locator("[data-type=error]").getByText(failure).waitFor();
    expect(await page.getByText("Task stopped").count()).toBe(0);
    await page.getByRole("button", { name: /steps executed/ }).click();
    await expect.poll(() => page.locator(".card--step-error").count()).toBe(failedSteps.length);
    await page.screenshot({ path: join(SHOTS, `failed-run-${name.replace(/ /g, "-")}.png`) });
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("a stop by the user stays 'Task stopped' when the stopped run then fails", async () => {
    const run = await openPage(session, { ...PLANS, stop_automation: { value: null } });
    const { page } = run;
    await startTypedTask(run);
    await page.getByRole("button", { name: "Stop execution" }).click();
    await expect.poll(() => run.callsOf("stop_automation")).toHaveLength(1);
    await run.emit("playback_status", { isPlaying: false, progress: 0.0, statusMessage: "Automation stopped" });
    await run.emit("automation_stopped", null);
    await failedRun(run, "Automation failed: Failed to send request to Claude API: Callback aborted");
    await page.getByText("Task stopped", { exact: true }).waitFor();
    expect(await page.locator("[data-type=error]").count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  // What the store holds for the run so far: the steps before the newest have
  // ended, the newest still executes.
  const LIVE_STEPS = [row(0, "Open the Downloads folder", "completed"), ...STORED_STEPS, row(4, "Empty the thumbnail cache", "completed")];
  const storedSoFar = (count: number) =>
    LIVE_STEPS.slice(0, count).map((step, i) => (i === count - 1 ? { ...step, status: "executing", error_message: null } : step));
  it("a denied and a failed step show failure and the reason while the next step waits for approval", async () => {
    const run = await openPage(session, { ...PLANS, respond_terminal_approval: { value: null } });
    const { page } = run;
    await startTypedTask(run);
    for (let count = 2; count <= LIVE_STEPS.length; count++) {
      await run.answer("get_execution_details_command", { value: { run: storedRun(41, "running"), steps: storedSoFar(count) } });
      await run.emit("automation_step", { automationId: 7, explanation: LIVE_STEPS[count - 1].explanation, nextStep: null, status: "executing" });
    }
    await run.emit("terminal-approval-request", {
      request_id: "r1",
      command: "rm -rf ~/.cache/thumbnails",
      executable: "rm",
      resolved_path: "/usr/bin/rm",
      working_dir: "/home/u",
      reason: "Writes outside the working folder",
      timestamp: Date.parse("2026-06-01T09:01:00Z"),
    });
    await page.getByRole("alertdialog").waitFor();
    await expect.poll(() => page.locator(".card--step-error").count()).toBe(2);
    expect(await cards(run)).toEqual([
      [expect.stringContaining("card--step-completed"), "Open the Downloads folder", null],
      [expect.stringContaining("card--step-completed"), "Open a terminal in the Downloads folder", null],
      [expect.stringContaining("card--step-error"), "Delete the old archives", "The user denied the command: rm -r archives"],
      [expect.stringContaining("card--step-error"), "Copy the report to the share", "Copy failed: the share is read-only"],
      [expect.stringContaining("card--step-executing"), "Empty the thumbnail cache", null],
    ]);
    await page.screenshot({ path: join(SHOTS, "failed-steps-while-approval-waits.png") });
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  // Nothing of a deleted plan can be run, edited or scheduled any more.
  it.each([
    ["opened from the history", true, 7, false],
    ["that just ran", false, 7, false],
    ["opened from the history, when another plan goes", true, 8, true],
  ])("deleting the plan of a finished run %s closes its view", async (_name, fromHistory, deleted, viewKept) => {
    const run = await openPage(session, {
      ...PLANS,
      get_execution_history_paginated: { pages: [HISTORY_RUN] },
      get_execution_details_command: { value: { run: storedRun(41, "completed"), steps: [row(1, "Open the Downloads folder", "completed")] } },
      delete_automation: { value: null },
    });
    const { page } = run;
    if (fromHistory) {
      await page.locator("[data-run='39'] .sidebar__row-main").click();
      await page.getByRole("button", { name: "Run Again" }).waitFor();
    } else {
      await runTypedTask(run);
    }
    await page.getByRole("button", { name: "Task Plans" }).click();
    await page.getByRole("button", { name: `Options for ${deleted === 7 ? SORT.name : MAIL.name}` }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await expect.poll(() => run.callsOf("delete_automation")).toEqual([{ automationId: deleted }]);
    await expect.poll(() => page.locator(`[data-plan='${deleted}']`).count()).toBe(0);
    await expect.poll(() => page.getByText("What can I help with?").count()).toBe(viewKept ? 0 : 1);
    await expect.poll(() => page.locator(".run-header").count()).toBe(viewKept ? 1 : 0);
    expect(await page.locator("[data-plan] [aria-current=true]").count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  // A console that shows only a line's first part (the window's inspector)
  // still shows why.
  it("a play that is refused is logged with its reason in the line's first part", async () => {
    const run = await openPage(session, { ...PLANS, play_automation: { error: "Automation not found" } });
    const firstParts: Promise<unknown>[] = [];
    run.page.on("console", (line) => line.type() === "error" && firstParts.push(line.args()[0].jsonValue()));
    await send(run, "Sort my downloads folder by type");
    await run.page.getByText("Task created — starting execution...").waitFor();
    await run.page.clock.runFor(1000);
    await expect.poll(() => Promise.all(firstParts)).toEqual(["Error playing automation: Automation not found"]);
    await run.finish();
  });

  // Another process (the command-line tool) continues the run open here: this
  // page hears no event of it, and shows what the store says within 5 s.
  it("the run header and its history row follow the run while another process continues it", async () => {
    const details = (status: string, completed_at: string | null) => ({ value: { run: storedRun(39, status, { completed_at }), steps: HISTORY_RUN.steps } });
    const run = await openPage(session, {
      ...PLANS,
      get_execution_history_paginated: { pages: [HISTORY_RUN] },
      get_execution_details_command: details("completed", "2026-06-01T08:05:00Z"),
    });
    const { page } = run;
    await page.locator("[data-run='39'] .sidebar__row-main").click();
    const shown = () =>
      page.evaluate(() => [
        document.querySelector(".run-header .badge")?.textContent,
        document.querySelector(".run-header__duration")?.textContent ?? null,
        document.querySelector("[data-run='39'] .sidebar__row-main [aria-label]")?.getAttribute("aria-label"),
      ]);
    await expect.poll(shown).toEqual(["completed", "5m 0s", "completed"]);

    await run.answer("get_execution_details_command", details("running", null));
    await page.clock.runFor(5000);
    await expect.poll(shown).toEqual(["running", null, "running"]);
    await page.screenshot({ path: join(SHOTS, "run-continued-elsewhere.png") });

    await run.answer("get_execution_details_command", details("completed", "2026-06-01T09:00:00Z"));
    await page.clock.runFor(5000);
    await expect.poll(shown).toEqual(["completed", "60m 0s", "completed"]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});
