import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, SHOTS, type PageRun } from "./harness";

const START = {
  ...START_ANSWERS,
  respond_terminal_approval: { value: null },
};
const PLAN = { id: 7, name: "Build the site", objective: "Build the site", nl_description: null };
const request = (id: string, command = `make ${id}`) => ({ request_id: id, command, executable: "make", resolved_path: "/usr/bin/make", working_dir: "/home/u/site", reason: "Not in the allowed list", timestamp: Date.parse("2026-06-01T09:01:00Z") });

const session = browserSession();

const shown = (run: PageRun) => run.page.locator("[role=alertdialog]").getAttribute("data-request-id", { timeout: 2000 }).catch(() => null);

// Starts a run of plan 7 so that its steps are shown.
async function startRun(run: PageRun) {
  const box = run.page.getByRole("textbox", { name: "Message" });
  await box.fill("Build the site");
  await box.press("Enter");
  await run.page.clock.runFor(1500);
  await expect.poll(() => run.callsOf("play_automation")).toHaveLength(1);
  await run.emit("automation_started", { execution_run_id: 3 });
}

// Each drives a whole screen; a loaded machine may take a while.
describe("terminal approvals, output and cloud cards in Chromium", { timeout: 180_000 }, () => {
  it("answers approvals from the keyboard after the guard; a newer request replaces the one shown", async () => {
    const run = await openPage(session, START);
    const { page } = run;
    await run.emit("terminal-approval-request", request("r1"));
    await expect.poll(() => shown(run)).toBe("r1");
    await page.clock.runFor(600);
    await run.emit("terminal-approval-request", request("r2", "rm -rf ./build/output"));
    await expect.poll(() => shown(run)).toBe("r2");
    expect(await page.getByText("more waiting").count()).toBe(0);
    await page.keyboard.press("Control+Enter");
    await page.clock.runFor(100);
    expect(await run.callsOf("respond_terminal_approval")).toEqual([]);
    await page.clock.runFor(500);
    expect(await page.locator(".approval__hints").textContent()).toContain("Ctrl + Enter Allow");
    await page.screenshot({ path: join(SHOTS, "approval-dialog.png") });
    await page.getByRole("checkbox").check();
    expect(await page.locator(".approval__remember").textContent()).toBe("Remember my choice for rm -rf ./build/output");
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => shown(run)).toBeNull();
    expect(await run.callsOf("respond_terminal_approval")).toEqual([{ requestId: "r2", decision: "allow", allowAlways: true }]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("shows a step's own output, and a coding-agent stream only for its own process", async () => {
    const run = await openPage(session, {
      ...START,
      classify_desktop_prompt: { value: { classification: "new_task", reply: null, clarification_question: null } },
      generate_synthetic_automation: { value: { success: true, automation_id: 7, direct_response: null, error: null } },
      get_automation_script: { value: { ...PLAN, steps: [], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" } },
      get_automation_by_id: { value: PLAN },
      play_automation: { value: null },
    });
    const { page } = run;
    await startRun(run);
    const command = "npm run build -- --mode production --outDir d";
    expect(command).toHaveLength(45);
    await run.emit("automation_step", { automationId: 7, explanation: "Build the site", status: "executing" });
    await run.emit("terminal-process-started", { process_id: "p1", command });
    await run.emit("terminal-output", { process_id: "p2", line: "someone else's", stream: "stdout" });
    await page.clock.runFor(100);
    expect(await page.locator(".terminal-pane").count()).toBe(0);
    await run.emit("terminal-output", { process_id: "p1", line: "vite v8 building", stream: "stdout" });
    await run.emit("terminal-output", { process_id: "p1", line: "warning: large chunk", stream: "stderr" });
    await run.emit("claude-cli-detected", { process_id: "p2", timestamp: 1 });
    await page.clock.runFor(100);
    expect(await page.locator(".terminal-pane__command").textContent()).toBe(`$ ${command.slice(0, 40)}...`);
    expect(await page.locator(".terminal-line").allTextContents()).toEqual(["vite v8 building", "warning: large chunk"]);
    expect(await page.locator(".terminal-line--stderr").evaluate((el) => getComputedStyle(el).color)).toBe("rgb(255, 123, 114)");
    await page.screenshot({ path: join(SHOTS, "step-with-output.png") });
    await run.emit("claude-cli-detected", { process_id: "p1", timestamp: 2 });
    await run.emit("claude-stream", { process_id: "p1", output_type: "content_delta", content: "Done building.", timestamp: 3 });
    await page.locator(".agent-pane__content").waitFor();
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("follows a cloud delegation from start to a failed end", async () => {
    const run = await openPage(session, { ...START, get_dcv_connection_url: { value: { url: null } }, get_deployment_values: { error: "get_deployment_values is not available yet" } });
    const { page } = run;
    await run.emit("delegation_started", { local_run_id: 5, proxy_execution_run_id: 88, task_brief: "Compare three flight prices for next Friday", hostname: "vm-88" });
    await run.emit("delegation_step", { local_run_id: 5, step_index: 1, explanation: "Opening the airline site" });
    await run.emit("delegation_step", { local_run_id: 5, step_index: 1, explanation: "Opening the airline site" });
    await page.getByText("DCV viewer URL not yet available").waitFor();
    await page.screenshot({ path: join(SHOTS, "delegation-running.png") });
    await run.emit("delegation_completed", { local_run_id: 5, status: "cancelled", summary: "The site asked for a login", duration_seconds: 42, steps_taken: 1 });
    await page.getByText("Cloud delegation failed").waitFor();
    expect(await page.locator(".delegation__facts").textContent()).toBe("42s · 1 steps");
    expect(await page.locator(".cloud-viewer").count()).toBe(0);
    await page.screenshot({ path: join(SHOTS, "delegation-failed.png") });
    await run.finish();
  });
});
