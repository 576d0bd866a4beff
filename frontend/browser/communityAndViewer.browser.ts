import { mkdirSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { START_ANSWERS } from "./builtAnswers";
import { launch, openPage, policyWith, servePage, SHOTS } from "./harness";

const START = {
  ...START_ANSWERS,
};

async function listen(handle: (request: IncomingMessage, response: ServerResponse) => void): Promise<{ server: Server; origin: string }> {
  const server = createServer(handle);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}` };
}

const shared = (id: number) => ({
  id,
  shareName: "Ana",
  automationName: `Shared task ${id}`,
  objective: `Collect the weekly numbers number ${id} and mail them`,
  nlDescription: "Opens the sheet, copies the totals and mails them.",
  generalizedScript: JSON.stringify({ steps: [{ description: "Open the sheet" }, { description: `Mail total ${id}` }] }),
  category: "productivity",
  visibility: "public",
  averageRating: 4.4,
  totalRatings: 9,
  totalUses: 31,
  isOwner: false,
  createdAt: "2026-03-05T12:00:00Z",
});

let browser: Browser;
let viewer: { server: Server; origin: string };
let community: { server: Server; origin: string };
const communityRequests: { method: string; url: URL; authorization?: string }[] = [];

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  viewer = await listen((_request, response) => response.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>desk</title><p id=desk>remote desktop</p>"));
  community = await listen((request, response) => {
    const url = new URL(request.url ?? "/", community.origin);
    const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "Authorization, Content-Type", "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE" };
    if (request.method === "OPTIONS") return void response.writeHead(204, cors).end();
    communityRequests.push({ method: request.method ?? "GET", url, authorization: request.headers.authorization });
    const offset = Number(url.searchParams.get("offset") ?? 0);
    const all = Array.from({ length: 23 }, (_, i) => shared(i + 1));
    const data = url.pathname === "/api/automations/list" ? all.slice(offset, offset + Number(url.searchParams.get("limit"))) : null;
    response.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify({ data }));
  });
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  viewer?.server.close();
  community?.server.close();
});

// Each drives a whole screen; a loaded machine may take a while.
describe("community pages and the cloud viewer in Chromium", { timeout: 180_000 }, () => {
  it("embeds a viewer host in a sandboxed frame and refuses any other address", async () => {
    const page = await servePage(policyWith({ VESTREL_CLOUD_VIEWER_URL: viewer.origin }));
    const run = await openPage({ browser, url: page.url }, {
      ...START,
      get_deployment_values: { value: { viewerUrls: [viewer.origin] } },
      get_dcv_connection_url: { value: { url: "https://elsewhere.example.com/desk" } },
      stop_cloud_execution: { value: null },
    });
    const { page: p } = run;
    await run.emit("delegation_started", { local_run_id: 5, proxy_execution_run_id: 88, task_brief: "Check the order status", hostname: "vm-88" });
    await p.getByText("not one of this app's viewer hosts").waitFor();
    await run.answer("get_dcv_connection_url", { value: { url: `${viewer.origin}/viewer.html` } });
    await p.getByRole("button", { name: "Retry" }).click();
    const frame = p.locator("iframe.cloud-viewer__frame");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-pointer-lock");
    expect(await frame.getAttribute("allow")).toBe("clipboard-write; fullscreen");
    await expect.poll(() => p.frameLocator("iframe.cloud-viewer__frame").locator("#desk").textContent()).toBe("remote desktop");
    await p.screenshot({ path: join(SHOTS, "delegation-viewer.png") });

    await p.getByRole("button", { name: "Take control" }).focus();
    await p.keyboard.press("Enter");
    expect(await frame.getAttribute("allow")).toBe("clipboard-read; clipboard-write; fullscreen");
    await p.getByRole("button", { name: "Hide panel" }).click();
    expect(await frame.count()).toBe(0);
    const fetched = (await run.callsOf("get_dcv_connection_url")).length;
    await p.getByRole("button", { name: "Show cloud browser" }).click();
    await frame.waitFor();
    expect((await run.callsOf("get_dcv_connection_url")).length).toBe(fetched + 1);
    await p.getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => run.callsOf("stop_cloud_execution")).toEqual([{ proxyExecutionRunId: "88" }]);
    expect(run.problems).toEqual([]);
    await run.finish();
    await page.close();
  });

  it("browses shared tasks by 20, shows details and imports only after showing the steps", async () => {
    const page = await servePage(policyWith({ VESTREL_COMMUNITY_URL: community.origin }));
    const run = await openPage({ browser, url: page.url }, {
      ...START,
      get_deployment_values: { value: { communityUrl: community.origin } },
      save_automation: { value: 55 },
    });
    const { page: p } = run;
    await p.evaluate(() => localStorage.setItem("authToken", "tok-1"));
    await p.getByRole("button", { name: "Discover Tasks" }).click();
    const cards = p.locator(".task-card");
    await expect.poll(() => cards.count()).toBe(20);
    await p.screenshot({ path: join(SHOTS, "discover.png") });
    // Scrolling the button into view would load the next page by itself.
    await p.getByRole("button", { name: "Load More Tasks" }).dispatchEvent("click");
    await expect.poll(() => cards.count()).toBe(23);
    expect(await p.getByRole("button", { name: "Load More Tasks" }).count()).toBe(0);
    expect(communityRequests.map((r) => `${r.method} ${r.url.pathname}${r.url.search}`)).toEqual([
      "GET /api/automations/list?filter=all&sort=popular&limit=20&offset=0",
      "GET /api/automations/list?filter=all&sort=popular&limit=20&offset=20",
    ]);
    expect(communityRequests.map((r) => r.authorization)).toEqual(["Bearer tok-1", "Bearer tok-1"]);

    await cards.nth(1).getByRole("button", { name: "View Details" }).click();
    await p.getByText("4.4 out of 5").waitFor();
    expect(await p.locator(".task-details__author").textContent()).toBe("Ana · Created Mar 5, 2026");
    await p.screenshot({ path: join(SHOTS, "discover-details.png") });
    await p.getByRole("dialog").getByRole("button", { name: "Import Task" }).click();
    await p.locator(".import-steps").waitFor();
    expect(await p.locator(".import-steps li").allTextContents()).toEqual(["Open the sheet", "Mail total 2"]);
    expect(await run.callsOf("save_automation")).toEqual([]);
    await p.locator(".modal").last().getByRole("button", { name: "Import Task" }).click();
    await p.getByText('"Shared task 2" has been added to your tasks').waitFor();
    expect(await run.callsOf("save_automation")).toEqual([
      { name: "Shared task 2", objective: "Collect the weekly numbers number 2 and mail them", nlDescription: "Opens the sheet, copies the totals and mails them.", steps: [{ description: "Open the sheet" }, { description: "Mail total 2" }] },
    ]);
    expect(communityRequests.filter((r) => r.method !== "GET")).toEqual([]);
    expect(run.problems).toEqual([]);
    await run.finish();
    await page.close();
  });

  it("says that the community service is not available when none is configured", async () => {
    const page = await servePage();
    const run = await openPage({ browser, url: page.url }, { ...START, get_deployment_values: { value: { communityUrl: null } } });
    const { page: p } = run;
    await p.getByRole("button", { name: "Discover Tasks" }).click();
    await p.getByText("The community service is not available").waitFor();
    expect(await p.getByText("No tasks found").count()).toBe(0);
    expect(await p.locator(".toast--error").count()).toBe(0);
    expect(await p.getByRole("button", { name: "Load More Tasks" }).count()).toBe(0);
    await p.screenshot({ path: join(SHOTS, "discover-unavailable.png") });
    expect(run.problems).toEqual([]);
    await run.finish();
    await page.close();
  });

  // Share says why before its form, instead of failing once the form is filled.
  it.each([
    ["no community service is configured", null, "This installation has no community service configured, so tasks cannot be shared."],
    ["a local install holds no account sign-in", "community", "This needs an account with the Vestrel service, and this installation has no account service configured."],
  ])("Share says it cannot share when %s", async (_case, service, reason) => {
    const page = await servePage(policyWith({ VESTREL_COMMUNITY_URL: community.origin }));
    const plan = { id: 7, name: "Sort downloads", objective: "Sort my downloads folder by type", nl_description: null };
    const run = await openPage({ browser, url: page.url }, {
      ...START,
      get_deployment_values: { value: { communityUrl: service && community.origin } },
      get_automations_paginated: { pages: [plan] },
      get_automation_script: { value: { ...plan, steps: [], additional_instructions: null, created_at: "2026-01-01", updated_at: "2026-01-01" } },
    });
    const { page: p } = run;
    const before = communityRequests.length;
    await p.getByRole("button", { name: "Task Plans" }).click();
    await p.getByRole("button", { name: "Options for Sort downloads" }).click();
    await p.getByRole("menuitem", { name: "Share" }).click();
    const dialog = p.getByRole("dialog", { name: "Share Task" });
    await dialog.getByText("The community service is not available").waitFor();
    expect(await dialog.getByRole("status").textContent()).toContain(reason);
    expect(await dialog.getByPlaceholder("Enter your name or alias").count()).toBe(0);
    expect(await dialog.getByRole("button", { name: "Share" }).count()).toBe(0);
    await p.screenshot({ path: join(SHOTS, `share-unavailable-${service ? "signed-out" : "unconfigured"}.png`) });
    await dialog.getByRole("button", { name: "Close" }).last().click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(communityRequests.length).toBe(before);
    expect(run.problems).toEqual([]);
    await run.finish();
    await page.close();
  });

  it("makes, lists and edits skills from the keyboard", async () => {
    const page = await servePage();
    const skills = [
      { id: 1, name: "Mail", skill_type: "site", domains: ["mail.example.com"], triggers: [], description: "Inbox tips", content: "# Mail", is_active: true, is_default: true, created_at: "", updated_at: "" },
      { id: 2, name: "Analyst", skill_type: "role", domains: [], triggers: [], description: "", content: "# Role", is_active: true, is_default: false, created_at: "", updated_at: "" },
    ];
    const run = await openPage({ browser, url: page.url }, { ...START, get_all_skills: { value: skills }, create_skill: { value: 3 } });
    const { page: p } = run;
    await p.getByRole("button", { name: "Skills" }).click();
    await p.locator("[data-skill='1']").waitFor();
    expect(await p.locator("[data-skill='1'] [aria-label=Delete]").count()).toBe(0);
    await p.screenshot({ path: join(SHOTS, "skills-list.png") });
    await p.getByRole("button", { name: "+ New Skill" }).click();
    await p.getByPlaceholder("e.g., LinkedIn Navigation").fill("Spreadsheets");
    await p.getByRole("combobox").selectOption("app");
    const entry = p.getByPlaceholder("e.g., Visual Studio Code");
    for (const name of [" Calc ", "Calc", "   "]) {
      await entry.fill(name);
      await entry.press("Enter");
    }
    expect(await p.locator(".tag").allTextContents()).toEqual(["Calc"]);
    // Instructions are written like code: the content field is monospace.
    expect(await p.locator(".skill-editor__content").evaluate((e) => getComputedStyle(e).fontFamily)).toMatch(/monospace/);
    await p.screenshot({ path: join(SHOTS, "skill-editor.png") });
    await p.getByRole("button", { name: "Save Skill" }).click();
    await expect.poll(() => run.callsOf("create_skill")).toHaveLength(1);
    expect((await run.callsOf("create_skill"))[0]).toMatchObject({ name: "Spreadsheets", skillType: "app", domains: ["Calc"], triggers: [], description: "" });
    await p.getByText("Skill created").waitFor();
    expect(run.problems).toEqual([]);
    await run.finish();
    await page.close();
  });
});
