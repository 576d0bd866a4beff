import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { browserSession, layoutProblems, openPage, SHOTS, type PageRun } from "./harness";

const START = START_ANSWERS;
const PLAN = { id: 7, name: "Sort my downloads folder by", objective: "Sort my downloads folder by type", nl_description: null };
const SCRIPT = { ...PLAN, steps: [], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" };
const created = (extra = {}) => ({ value: { success: true, automation_id: 7, direct_response: null, error: null, ...extra } });

const session = browserSession();

async function send(run: PageRun, text: string) {
  const box = run.page.getByRole("textbox", { name: "Message" });
  await box.fill(text);
  await box.press("Enter");
}

// Saves the screen at both window sizes, checking its layout at each.
async function shoot(run: PageRun, name: string) {
  for (const [width, height] of [[1200, 720], [800, 600]]) {
    await run.page.setViewportSize({ width, height });
    expect(await layoutProblems(run.page), `${name} at ${width}x${height}`).toEqual([]);
    await run.page.screenshot({ path: join(SHOTS, `${name}-${width}x${height}.png`) });
  }
  await run.page.setViewportSize({ width: 1200, height: 720 });
}

describe("main screen in Chromium", () => {
  it("runs a typed sentence, streams its steps, stops from the input and continues it", async () => {
    const run = await openPage(session, {
      ...START,
      classify_desktop_prompt: { value: { classification: "new_task", reply: null, clarification_question: null } },
      generate_synthetic_automation: created(),
      get_automation_script: { value: SCRIPT },
      get_automation_by_id: { value: PLAN },
      play_automation: { value: null },
      stop_automation: { value: null },
      classify_continuation_prompt: { value: { classification: "continuation", reply: null } },
      continue_automation_task: { value: null },
    });
    const { page } = run;
    await shoot(run, "start");
    await send(run, "Sort my downloads folder by type");
    await page.getByText("Task created — starting execution...").waitFor();
    expect(await run.callsOf("classify_desktop_prompt")).toEqual([
      { prompt: "Sort my downloads folder by type", lastObjective: null, lastCompletionMessage: null, timeSinceCompletionMs: null, chatHistory: null },
    ]);
    await page.clock.runFor(499);
    expect(await run.callsOf("get_automation_script")).toEqual([]);
    await page.clock.runFor(1);
    expect(await run.callsOf("get_automation_script")).toEqual([{ automationId: 7 }]);
    await page.clock.runFor(499);
    expect(await run.callsOf("play_automation")).toEqual([]);
    await page.clock.runFor(1);
    expect(await run.callsOf("play_automation")).toEqual([{ automationId: 7, additionalInstructions: "", agentMode: false }]);

    await run.emit("automation_started", { execution_run_id: 41 });
    await run.emit("automation_step", { automationId: 7, explanation: "Open the Downloads folder", nextStep: "Group by type", status: "executing" });
    await run.emit("automation_step", { automationId: 7, explanation: "Create a folder per type", status: "executing" });
    await expect.poll(() => page.locator("[data-type=execution_step]").count()).toBe(2);
    await page.getByText("Task Running...").waitFor();
    expect(await page.getByRole("textbox", { name: "Message" }).getAttribute("placeholder")).toBe("Send a message to the agent...");
    await shoot(run, "running");

    await page.getByRole("button", { name: "Stop execution" }).click();
    await page.getByText("The agent has been stopped").waitFor();
    expect(await run.callsOf("stop_automation")).toEqual([{}]);
    await run.emit("automation_completion_message", { message: "Sorted **12 files** into 4 folders." });
    await run.emit("automation_stopped", { clipboard: "" });
    await page.getByText("2 steps executed").waitFor();
    expect(await page.locator(".markdown strong").textContent()).toBe("12 files");
    await page.clock.runFor(3000); // the stop toast goes
    await shoot(run, "finished");

    await send(run, "Now do the same on the Desktop");
    await expect.poll(() => run.callsOf("continue_automation_task")).toHaveLength(1);
    expect((await run.callsOf("continue_automation_task"))[0]).toEqual({
      automationId: 7,
      executionRunId: 41,
      continuationPrompt: "Now do the same on the Desktop",
      previousObjective: "Sort my downloads folder by type",
      previousCompletionMessage: "Sorted **12 files** into 4 folders.",
      recentSteps: ["Step 1: Open the Downloads folder → Group by type", "Step 2: Create a folder per type"],
    });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("shows a direct response and plays nothing", async () => {
    const run = await openPage(session, {
      ...START,
      classify_desktop_prompt: { value: { classification: "new_task" } },
      generate_synthetic_automation: created({ direct_response: "It is **5 pm** in Paris." }),
    });
    await send(run, "What time is it in Paris");
    await run.page.getByText("5 pm").waitFor();
    await run.page.clock.runFor(2000);
    expect(await run.callsOf("play_automation")).toEqual([]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("loads 45 task plans as 20, 40 and 45 while scrolling", async () => {
    const pages = Array.from({ length: 45 }, (_, i) => ({ id: i + 1, name: `Plan ${i + 1}` }));
    const run = await openPage(session, { ...START, get_automations_paginated: { pages } });
    await run.page.getByRole("button", { name: "Task Plans" }).click();
    const rows = run.page.locator("[data-plan]");
    await expect.poll(() => rows.count()).toBe(20);
    for (const expected of [40, 45]) {
      await rows.last().scrollIntoViewIfNeeded();
      await expect.poll(() => rows.count()).toBe(expected);
    }
    await rows.last().scrollIntoViewIfNeeded();
    await run.page.clock.runFor(500);
    expect((await run.callsOf("get_automations_paginated")).map((a) => a.offset).slice(-3)).toEqual([0, 20, 40]);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("can be used with the keyboard alone", async () => {
    const run = await openPage(session, {
      ...START,
      classify_desktop_prompt: { value: { classification: "quick_reply", reply: "Hello! What should I do?" } },
    });
    const { page } = run;
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent);
    const seen: (string | null | undefined)[] = [];
    for (let i = 0; i < 12 && (await focused()) !== "Message"; i++) {
      await page.keyboard.press("Tab");
      seen.push(await focused());
    }
    expect(seen).toContain("Collapse sidebar");
    expect(seen).toContain("New Task");
    expect(await focused()).toBe("Message");
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!.closest(".chat-input")!).borderColor)).toBe("rgb(51, 99, 173)");

    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Choose mode");
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).boxShadow)).not.toBe("none");
    await page.keyboard.press("Enter");
    await page.getByRole("menu").waitFor();
    await page.keyboard.press("Escape");
    expect(await page.getByRole("menu").count()).toBe(0);
    expect(await focused()).toBe("Choose mode");

    await page.keyboard.press("Shift+Tab");
    await page.keyboard.type("hi there");
    await page.keyboard.press("Enter");
    await page.getByText("Hello! What should I do?").waitFor();
    expect(await focused()).toBe("Message");
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("stays usable when no command is built yet and shows their texts", async () => {
    const run = await openPage(session, {});
    const { page } = run;
    await page.getByText("get_execution_history_paginated is not available yet").waitFor();
    await send(run, "Open the calendar");
    await page.getByText("generate_synthetic_automation is not available yet").waitFor();
    expect(await page.getByRole("textbox", { name: "Message" }).isEnabled()).toBe(true);
    await page.getByRole("button", { name: "Task Plans" }).click();
    await page.getByText("No tasks yet. Create one above!").waitFor();
    // The page logs the refusals; nothing else may go wrong.
    expect(run.problems.filter((p) => !p.includes("is not available yet"))).toEqual([]);
    await run.finish();
  });

  it("renders no element from a hostile reply and opens only web links", async () => {
    const reply = [
      'Done <img src=x onerror="window.__hit=1"> <script>window.__hit=2</script>',
      "",
      "[inert](javascript:window.__hit=3) and [report](https://example.org/report)",
    ].join("\n");
    const run = await openPage(session, {
      ...START,
      classify_desktop_prompt: { value: { classification: "quick_reply", reply } },
      "plugin:shell|open": { value: null },
    });
    const { page } = run;
    await send(run, "show me");
    const card = page.locator(".card--quick_reply");
    await card.getByText("report").waitFor();
    expect(await card.locator("img, script").count()).toBe(0);
    await card.getByText("inert").click();
    await card.getByRole("link", { name: "report" }).click();
    expect(await run.callsOf("plugin:shell|open")).toEqual([{ path: "https://example.org/report" }]);
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
    expect(page.url()).toBe(session.url);
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});
