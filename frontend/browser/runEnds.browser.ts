import { describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, type PageRun } from "./harness";

// Run 3 of plan 7 in the history, as the store holds it.
const stored = (status: string) => ({
  run: { id: 3, automation_id: 7, status, started_at: "2026-06-01T08:00:00Z", completed_at: null, completion_message: null, error_message: null, clipboard: null, additional_instructions: null },
  steps: [],
  automation_name: "Build the site",
});
const START = { ...START_ANSWERS, get_execution_history_paginated: { pages: [stored("running")] }, respond_terminal_approval: { value: null } };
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
    await run.page.getByRole("textbox", { name: "Message" }).click({ timeout: 2000 });
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});
