import { mkdirSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { SETTINGS_TAB_ANSWERS, START_ANSWERS } from "./builtAnswers";
import { launch, openPage, policyWith, servePage, SHOTS, WINDOW_USER_AGENT, type PageOptions, type PageRun } from "./harness";
import { NEEDS_RELAY } from "../src/native/deployment";
import { RelayMock } from "./relayMock";

const UID = "uid-ada";
const EMAIL = "ada@example.com";
const ISSUER = "https://issuer.example.com";

function base64url(value: object): string {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}

// An emulator's unsigned token; the page's own check reads only its claims.
function identityToken(claims: Record<string, unknown>): string {
  return `${base64url({ alg: "none", typ: "JWT" })}.${base64url(claims)}.`;
}

// Plays the account service's emulator (password sign-in, account lookup)
// and the maker's token exchange, so the page signs in as Ada.
async function accountStandIn(): Promise<{ server: Server; origin: string }> {
  const server = createServer((request, response) => {
    const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Methods": "POST, OPTIONS" };
    if (request.method === "OPTIONS") return void response.writeHead(204, cors).end();
    const path = new URL(request.url ?? "/", "http://stand-in").pathname;
    const now = Math.floor(Date.parse("2026-06-01T09:01:00Z") / 1000);
    const idToken = identityToken({ sub: UID, user_id: UID, email: EMAIL, email_verified: true, iat: now, exp: now + 3600, aud: "vestrel-test", iss: `${ISSUER}/vestrel-test` });
    const answers: Record<string, unknown> = {
      "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword": { kind: "identitytoolkit#VerifyPasswordResponse", localId: UID, email: EMAIL, displayName: "", idToken, registered: true, refreshToken: "refresh", expiresIn: "3600" },
      "/identitytoolkit.googleapis.com/v1/accounts:lookup": {
        kind: "identitytoolkit#GetAccountInfoResponse",
        users: [{ localId: UID, email: EMAIL, emailVerified: true, providerUserInfo: [{ providerId: "password", email: EMAIL, federatedId: EMAIL, rawId: EMAIL }], validSince: String(now), lastLoginAt: String(now * 1000), createdAt: String(now * 1000) }],
      },
      "/api/auth/google": { success: true, token: "service-token" },
    };
    const answer = answers[path];
    response.writeHead(answer ? 200 : 404, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify(answer ?? { error: "not found" }));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}` };
}

// Moves the page's clock in small steps, at most `limitMs` in all, until
// `done` holds; the network answers in real time meanwhile.
async function until(page: Page, done: () => boolean, limitMs: number, stepMs = 100): Promise<void> {
  let spent = 0;
  for (const deadline = Date.now() + 20_000; !done() && Date.now() < deadline; ) {
    await page.waitForTimeout(20);
    if (spent < limitMs) {
      await page.clock.runFor(stepMs);
      spent += stepMs;
    }
  }
  expect(done(), `within ${limitMs} ms of page time`).toBe(true);
}

let browser: Browser;
let accounts: { server: Server; origin: string };
let relay: RelayMock;
let served: { url: string; close(): Promise<void> };
let run: PageRun | undefined;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  accounts = await accountStandIn();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  accounts?.server.close();
});
beforeEach(async () => {
  relay = await new RelayMock().start();
  served = await servePage(policyWith({ VESTREL_AUTH_EMULATOR_URL: accounts.origin, VESTREL_CLOUD_URL: accounts.origin, VESTREL_RELAY_URL: relay.origin }));
});
afterEach(async () => {
  await run?.finish();
  run = undefined;
  await served.close();
  await relay.close();
});

// Signs Ada in with remote access allowed; answers once the main screen shows.
async function signedIn(deployment: Record<string, unknown> = {}, options: PageOptions = {}): Promise<PageRun> {
  const opened = await openPage(
    { browser, url: served.url },
    {
      ...START_ANSWERS,
      ...SETTINGS_TAB_ANSWERS,
      get_deployment_values: {
        value: {
          accountService: true,
          authConfig: { apiKey: "key", projectId: "vestrel-test", authDomain: "vestrel-test.example.com" },
          authEmulatorUrl: accounts.origin,
          authIssuer: ISSUER,
          serviceUrl: accounts.origin,
          relayUrl: relay.origin,
          relayAnonKey: "anon-key",
          ...deployment,
        },
      },
      authenticate_user: { value: { userId: "user_ada_example_com", email: EMAIL, authToken: "••••••••", expiresAt: "2026-07-01T09:00:00.000000+00:00" } },
      get_cloud_enabled: { value: false },
      verify_identity_token: { value: null },
      execute_remote_task: { value: "Mailed the weekly report" },
    },
    { ready: ".signin", ...options },
  );
  const { page } = opened;
  await page.evaluate(() => localStorage.setItem("dorvan_remote_approved", "true"));
  await page.getByLabel("Email").fill(EMAIL);
  await page.getByRole("button", { name: "Continue", exact: true }).click();
  await page.getByRole("button", { name: "Sign in here" }).click();
  await page.getByLabel("Password", { exact: true }).fill("secret-1");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await page.locator(".main-screen").waitFor();
  return opened;
}

function pendingRow(id: string) {
  return {
    id,
    user_id: UID,
    command_type: "execute_task",
    payload: {
      _auth_token: identityToken({ sub: UID, exp: Math.floor(Date.parse("2030-01-01T00:00:00Z") / 1000), iss: `${ISSUER}/vestrel-test` }),
      task_description: "Mail the weekly report",
    },
    status: "pending",
    created_at: "2026-06-01T09:01:30.000Z",
  };
}

const commandRow = (id: string) => relay.rows("remote_commands").find((row) => row.id === id);

describe("the relay with the hosted database's own client in Chromium", { timeout: 180_000 }, () => {
  it("takes a pending row over the socket and ends it completed; the Remote tab shows it online", async () => {
    run = await signedIn();
    const { page } = run;
    await until(page, () => relay.joinedTopics().includes(`realtime:remote:${UID}`), 3_000);
    expect(relay.rows("desktop_agents")).toEqual([expect.objectContaining({ user_id: UID, status: "online", device_name: "Desktop Agent", remote_approved: true })]);

    relay.insert("remote_commands", pendingRow("cmd-socket"));
    await until(page, () => commandRow("cmd-socket")?.status === "completed", 3_000);
    expect(commandRow("cmd-socket")?.response).toEqual({ result: "Mailed the weekly report", status_message: "Task completed successfully" });
    expect(relay.requests.filter((r) => r.startsWith("GET /rest/v1/remote_commands"))).toHaveLength(1);
    await until(page, () => relay.broadcasts.some((b) => b.payload.event_type === "task_completed"), 1_000);
    expect(relay.broadcasts.map((b) => [b.topic, b.event, b.payload.event_type])).toEqual([
      [`realtime:remote:${UID}`, "task_event", "processing"],
      [`realtime:remote:${UID}`, "task_event", "task_started"],
      [`realtime:remote:${UID}`, "task_event", "task_completed"],
    ]);
    expect(await run.callsOf("execute_remote_task")).toEqual([{ taskDescription: "Mail the weekly report", automationId: null, agentMode: false }]);

    await page.clock.runFor(6_000); // the toasts go
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByRole("tab", { name: "Remote" }).click();
    await dialog.getByText("Online — accepting remote commands").waitFor();
    await page.screenshot({ path: join(SHOTS, "relay-remote-online.png") });
    expect(run.problems).toEqual([]);
  });

  it("with the socket refused, takes a pending row by the poll within 10 s", async () => {
    relay.socketUp = false;
    run = await signedIn();
    const { page } = run;
    await until(page, () => relay.rows("desktop_agents").some((row) => row.status === "online"), 3_000);
    relay.insert("remote_commands", pendingRow("cmd-poll"));
    await until(page, () => commandRow("cmd-poll")?.status === "completed", 10_000, 500);
    expect(relay.joinedTopics()).toEqual([]);
    expect(await run.callsOf("execute_remote_task")).toHaveLength(1);
  });

  it("without a relay configured says so, with the switch disabled, and never reads Connecting", async () => {
    run = await signedIn({ relayUrl: null, relayAnonKey: null });
    const { page } = run;
    await page.clock.runFor(6_000);
    expect(await page.locator(".sidebar__remote").count()).toBe(0);
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByRole("tab", { name: "Remote" }).click();
    await dialog.getByText("Offline — the relay is not configured").waitFor();
    await dialog.getByText(NEEDS_RELAY).waitFor();
    expect(await dialog.getByRole("switch", { name: "Allow remote access" }).isDisabled()).toBe(true);
    expect(await dialog.getByRole("switch", { name: "Allow remote access" }).isChecked()).toBe(false);
    expect(await dialog.getByText("Connecting to relay...").count()).toBe(0);
    expect(relay.requests).toEqual([]);
    await page.screenshot({ path: join(SHOTS, "relay-not-configured.png") });
    expect(run.problems).toEqual([]);
  });

  it("starts as the window does with no console error and asks no host for the provider's script", async () => {
    run = await signedIn({}, { userAgent: WINDOW_USER_AGENT });
    const { page } = run;
    const hosts = new Set<string>();
    page.on("request", (request) => hosts.add(new URL(request.url()).host));
    await page.clock.runFor(6_000);
    await page.reload();
    await page.locator(".main-screen").waitFor();
    await page.clock.runFor(6_000);
    const local = [new URL(served.url).host, new URL(accounts.origin).host, new URL(relay.origin).host];
    expect([...hosts].filter((host) => !local.includes(host))).toEqual([]);
    expect(run.problems).toEqual([]);
  });
});
