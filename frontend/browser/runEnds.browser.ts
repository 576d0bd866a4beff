import { describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, type PageRun } from "./harness";

// Run 3 of plan 7 in the history, as the store holds it.
const stored = (status: string) => ({
  run: { id: 3, automation_id: 7, status, started_at: "2026-06-01T08:00:00Z", completed_at: null, completion_message: null, error_message: null, clipboard: null, additional_instructions: null },
  steps: [],
  automation_name: "Build the site",
});
const PLAN = { id: 7, name: "Build the site", objective: "Build the site", nl_description: null };
const START = {
  ...START_ANSWERS,
  get_execution_history_paginated: { pages: [stored("running")] },
  respond_terminal_approval: { value: null },
  get_automations_paginated: { pages: [PLAN] },
  get_automation_script: { value: { ...PLAN, steps: [], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" } },
  get_automation_by_id: { value: PLAN },
  classify_desktop_prompt: { value: { classification: "quick_reply", reply: "On it.", clarification_question: null } },
  classify_continuation_prompt: { value: { classification: "continuation", reply: null } },
  continue_automation_task: { value: null },
};
const approval = (id: string) => ({ request_id: id, command: `make ${id}`, executable: "make", resolved_path: "/usr/bin/make", working_dir: "/home/u/site", reason: "Not in the allowed list", timestamp: Date.parse("2026-06-01T09:01:00Z") });

type Sent = [string, unknown];
// What each ending sends, as the native side sends it.
const ENDINGS: [string, string, Sent[]][] = [
  ["a failed continuation", "failed", [
    ["playback_status", { isPlaying: false, progress: 0, statusMessage: "Continuation failed: Automation terminated after 3 consecutive parse errors" }],
    ["automation_failed", null],
  ]],
  ["a failed play", "failed", [
    ["playback_status", { agentMode: false, isPlaying: false, progress: 0, statusMessage: "Automation failed: Failed to create execution step: disk full" }],
    ["automation_stopped", {}],
    ["automation_failed", null],
  ]],
  ["a failed scheduled run", "failed", [
    ["playback_status", { isPlaying: true, progress: 0, statusMessage: "Starting automation: Build the site" }],
    ["playback_status", { agentMode: false, isPlaying: false, progress: 0, statusMessage: "Automation failed: Error from Claude API: 500" }],
    ["automation_stopped", {}],
    ["automation_failed", null],
  ]],
  ["a stopped play", "stopped", [
    ["playback_status", { isPlaying: false, progress: 0.0, statusMessage: "Automation stopped" }],
    ["automation_stopped", null],
    ["automation_stopped", { clipboard: null }],
    ["playback_status", { isPlaying: false, progress: 0.0, statusMessage: "Automation stopped" }],
  ]],
];

const session = browserSession();

const working = (run: PageRun) => run.page.locator(".working-indicator").count();
const historyStatus = (run: PageRun) => run.page.locator("[data-run='3'] [aria-label]").first().getAttribute("aria-label", { timeout: 2000 }).catch(() => null);
const errorCards = (run: PageRun) => run.page.locator("[data-type=error]").count();

async function send(run: PageRun, text: string) {
  const box = run.page.getByRole("textbox", { name: "Message" });
  await box.fill(text);
  await box.press("Enter");
}

// The next typed message is a prompt (a new one, or the follow-up of the
// ended run), not a message to a running agent.
async function nextMessageIsAPrompt(run: PageRun) {
  const prompts = async () => (await run.callsOf("classify_desktop_prompt")).length + (await run.callsOf("continue_automation_task")).length;
  const before = await prompts();
  await send(run, "Now the footer too");
  await expect.poll(prompts).toBe(before + 1);
  expect(await run.callsOf("send_user_message")).toEqual([]);
}

const shownRequest = (run: PageRun) => run.page.locator("[role=alertdialog]").getAttribute("data-request-id", { timeout: 2000 }).catch(() => null);

// A run under way: announced, reporting its time, in the history with a spinner.
async function runningRun(run: PageRun) {
  await run.emit("automation_started", { automationId: 7, automationName: "Build the site", execution_run_id: 3 });
  await run.emit("usage_update", { elapsedSeconds: 12 });
  await expect.poll(() => working(run)).toBe(1);
  await expect.poll(() => historyStatus(run)).toBe("running");
}

async function end(run: PageRun, status: string, sent: Sent[]) {
  await run.answer("get_execution_history_paginated", { pages: [stored(status)] });
  for (const [event, payload] of sent) await run.emit(event, payload);
}

// Each drives a whole screen; a loaded machine may take a while.
describe("the end of a run in Chromium", { timeout: 180_000 }, () => {
  it.each(ENDINGS)("after %s nothing shows as working and the history shows the stored status", async (_name, status, sent) => {
    const run = await openPage(session, START);
    await runningRun(run);
    await end(run, status, sent);
    await expect.poll(() => working(run)).toBe(0);
    await expect.poll(() => historyStatus(run)).toBe(status);
    await nextMessageIsAPrompt(run);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("after a follow-up whose planning fails nothing shows as working, and the failure shows once", async () => {
    const failure = "Failed to generate continuation plan: Error from Claude API: 502 <html>Bad Gateway</html>";
    const run = await openPage(session, { ...START, continue_automation_task: { error: failure, delayMs: 1000 } });
    // The plan of the run is chosen, so that the next prompt continues its run.
    await run.page.getByRole("button", { name: "Task Plans" }).click();
    await run.page.locator("[data-plan='7'] .sidebar__row-main").click();
    await run.page.getByRole("button", { name: "Tasks", exact: true }).click();
    await runningRun(run);
    await end(run, "completed", [["automation_completion_message", { message: "Built." }], ["automation_stopped", { clipboard: null }]]);
    await run.page.getByText("Built.").waitFor();
    await send(run, "Now deploy it");
    await expect.poll(() => run.callsOf("continue_automation_task")).toHaveLength(1);
    // What the native side sends before its answer: the planning, then the lease's closing set.
    await run.emit("playback_status", { isPlaying: true, progress: 0, statusMessage: "Planning continuation..." });
    await run.emit("playback_status", { isPlaying: false, progress: 0, statusMessage: `Continuation failed: ${failure}` });
    await run.emit("automation_failed", null);
    await run.page.clock.runFor(1000);
    await expect.poll(() => working(run)).toBe(0);
    await expect.poll(() => errorCards(run)).toBe(1);
    await expect.poll(() => historyStatus(run)).toBe("completed");
    await run.answer("continue_automation_task", { value: null });
    await nextMessageIsAPrompt(run);
    expect(await run.callsOf("continue_automation_task")).toHaveLength(2);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it.each(ENDINGS)("an approval question goes with its run's end (%s)", async (_name, status, sent) => {
    const run = await openPage(session, START);
    await runningRun(run);
    await run.emit("terminal-approval-request", approval("r1"));
    await expect.poll(() => shownRequest(run)).toBe("r1");
    await end(run, status, sent);
    await expect.poll(() => shownRequest(run)).toBeNull();
    expect(await run.callsOf("respond_terminal_approval")).toEqual([]);
    await run.page.getByRole("textbox", { name: "Message" }).click({ timeout: 15_000 });
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("a question whose request timed out leaves the screen while the run goes on", async () => {
    const run = await openPage(session, START);
    await runningRun(run);
    await run.emit("terminal-approval-request", approval("r1"));
    await expect.poll(() => shownRequest(run)).toBe("r1");
    await run.emit("terminal-approval-ended", { request_id: "r1", reason: "timed_out" });
    await expect.poll(() => shownRequest(run)).toBeNull();
    expect(await working(run)).toBe(1);
    expect(await run.callsOf("respond_terminal_approval")).toEqual([]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("an answer to a request that has ended closes the question and says the command was not run", async () => {
    const run = await openPage(session, { ...START, respond_terminal_approval: { value: { ended: true } } });
    await runningRun(run);
    await run.emit("terminal-approval-request", approval("r1"));
    await expect.poll(() => shownRequest(run)).toBe("r1");
    await run.page.clock.runFor(600);
    await run.page.getByRole("button", { name: "Allow Once" }).click();
    await expect.poll(() => shownRequest(run)).toBeNull();
    await run.page.getByText("This question had already ended").waitFor();
    await run.page.getByText("The command was not run.").waitFor();
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("a failed answer keeps the question for another choice", async () => {
    const run = await openPage(session, { ...START, respond_terminal_approval: { error: "the native side is busy" } });
    await runningRun(run);
    await run.emit("terminal-approval-request", approval("r1"));
    await expect.poll(() => shownRequest(run)).toBe("r1");
    await run.page.clock.runFor(600);
    await run.page.getByRole("button", { name: "Deny" }).click();
    await expect.poll(() => run.callsOf("respond_terminal_approval")).toHaveLength(1);
    expect(await shownRequest(run)).toBe("r1");
    await run.answer("respond_terminal_approval", { value: null });
    await run.page.getByRole("button", { name: "Allow Once" }).click();
    await expect.poll(() => shownRequest(run)).toBeNull();
    expect((await run.callsOf("respond_terminal_approval")).map((c) => c.decision)).toEqual(["deny", "allow"]);
    expect(run.problems).toEqual(["Failed to resolve approval: the native side is busy"]);
    await run.finish();
  });
});
