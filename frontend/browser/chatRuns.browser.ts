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

// A typed task runs as plan 7 and ends as run 41.
async function runTypedTask(run: PageRun) {
  await send(run, "Sort my downloads folder by type");
  await run.page.getByText("Task created — starting execution...").waitFor();
  await run.page.clock.runFor(1000);
  await expect.poll(() => run.callsOf("play_automation")).toHaveLength(1);
  await run.emit("automation_started", { automationId: 7, automationName: "Sort downloads", execution_run_id: 41 });
  await run.emit("automation_step", { automationId: 7, explanation: "Open the Downloads folder", nextStep: null, status: "executing" });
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

    await page.getByRole("button", { name: "Task Plans" }).click();
    if (way === "a click") await page.locator("[data-plan='8'] .sidebar__row-main").click();
    else await page.keyboard.press("ArrowDown");
    await expect.poll(() => page.locator("[data-plan='8'] .sidebar__row-main").getAttribute("aria-current")).toBe("true");
    // The list stays as it was, but a run opened from the history goes with its header.
    expect(await page.getByText("Sorted 12 files").count()).toBe(listKept ? 1 : 0);
    expect(await page.getByText("Sorted 3 files").count()).toBe(0);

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
});
