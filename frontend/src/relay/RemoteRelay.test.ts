import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type Answer, type FakeNative } from "../native/fakeNative";
import type { Toast } from "../ui/Toasts";
import { FakeRelayDb } from "./fakeRelayDb";
import { AGENTS, COMMANDS, type Row } from "./relayDb";
import { RemoteRelay } from "./RemoteRelay";
import { emptyLastTask } from "./lastTask";
import { fallbackClassification } from "./sendPrompt";

const USER = "uid-ada";
const ISSUER = "https://issuer.example.com/";
const START = Date.parse("2026-06-01T09:00:00Z");

function base64url(value: object): string {
  return btoa(JSON.stringify(value)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function jwt(claims: object): string {
  return `${base64url({ alg: "RS256", kid: "k1" })}.${base64url(claims)}.c2lnbmF0dXJl`;
}

const GOOD_TOKEN = jwt({ sub: USER, exp: START / 1000 + 3600, iss: `${ISSUER}vestrel-app` });

let serial = 0;
function command(type: string, payload: Row = {}, token: unknown = GOOD_TOKEN): Row {
  serial += 1;
  return {
    id: `cmd-${serial}`,
    user_id: USER,
    command_type: type,
    payload: token === undefined ? payload : { _auth_token: token, ...payload },
    status: "pending",
    created_at: new Date(START + serial).toISOString(),
  };
}

// Lets timers up to `ms` from now fire and the promises they start settle.
async function pass(ms = 1): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

interface Setup {
  db: FakeRelayDb;
  native: FakeNative;
  relay: RemoteRelay;
  toasts: Toast[];
  online: boolean[];
  stored(row: Row): Row;
}

function setup(answers: Record<string, Answer> = {}, db = new FakeRelayDb()): Setup {
  const native = installFakeNative({ verify_identity_token: { value: null }, ...answers });
  const toasts: Toast[] = [];
  const online: boolean[] = [];
  const relay = new RemoteRelay({
    db,
    userId: USER,
    issuerPrefix: ISSUER,
    toast: (t) => toasts.push(t),
    onStatus: (flag) => online.push(flag),
  });
  relay.start();
  return { db, native, relay, toasts, online, stored: (row) => db.row(COMMANDS, { id: String(row.id) })! };
}

describe("the remote relay", () => {
  let current: Setup | undefined;
  let logged: unknown[][];
  beforeEach(() => {
    vi.useFakeTimers({ now: START });
    logged = [];
    for (const level of ["log", "warn", "error"] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logged.push(args));
    }
  });
  afterEach(() => {
    current?.relay.stop();
    current?.native.uninstall();
    current = undefined;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("registers online, beats every 30 s, and on stop goes offline and stops beating", async () => {
    current = setup();
    const { db, relay, online } = current;
    await pass();
    expect(db.row(AGENTS, { user_id: USER })).toMatchObject({ status: "online", device_name: "Desktop Agent", remote_approved: true });
    expect(online).toEqual([true]);

    await pass(30_000);
    expect(db.row(AGENTS, { user_id: USER })!.last_heartbeat).toBe(new Date(START + 30_000).toISOString());
    relay.stop();
    await pass();
    const offline = { ...db.row(AGENTS, { user_id: USER }) };
    expect(offline).toMatchObject({ status: "offline", remote_approved: true });
    expect(online).toEqual([true, false]);
    expect(db.channels).toEqual([]);
    await pass(90_000);
    expect(db.row(AGENTS, { user_id: USER })).toEqual(offline);
  });

  it("leaves a command pending when it stops while the token is being checked", async () => {
    current = setup({ verify_identity_token: { value: null, delayMs: 1_000 }, execute_remote_task: { value: "ok" } });
    await pass();
    const row = command("execute_task", { task_description: "Pay the invoice" });
    current.db.insert(COMMANDS, row);
    await pass();
    current.relay.stop();
    await pass(2_000);
    expect(current.native.callsOf("execute_remote_task")).toEqual([]);
    expect(current.stored(row).status).toBe("pending");
  });

  it("keeps taking commands when the online row cannot be written, without claiming to be online", async () => {
    const db = new FakeRelayDb();
    db.failUpserts = true;
    current = setup({ get_remote_bridge_status: { value: { is_running: true } } }, db);
    await pass();
    const row = command("get_status");
    db.insert(COMMANDS, row);
    await pass();
    expect(current.online).toEqual([]);
    expect(current.stored(row)).toMatchObject({ status: "completed", response: { status: "ok", bridge: { is_running: true } } });
  });

  it("answers immediate types while a queued task runs, and runs queued tasks one after another", async () => {
    current = setup({
      execute_remote_task: { value: "Task done", delayMs: 5_000 },
      get_remote_bridge_status: { value: { is_running: true } },
    });
    const { db, native, stored } = current;
    await pass();
    const first = command("execute_task", { task_description: "Mail the report" });
    const status = command("get_status");
    const second = command("execute_task", { task_description: "Archive the mail" });
    for (const row of [first, status, second]) db.insert(COMMANDS, row);
    await pass(100);
    expect(stored(status)).toMatchObject({ status: "completed", response: { status: "ok", bridge: { is_running: true } } });
    expect(stored(first).status).toBe("processing");
    expect(stored(second).status).toBe("pending");
    expect(native.callsOf("execute_remote_task")).toEqual([{ taskDescription: "Mail the report", automationId: null, agentMode: false }]);

    await pass(5_000);
    expect(stored(first)).toMatchObject({ status: "completed", response: { result: "Task done", status_message: "Task completed successfully" } });
    expect(stored(second).status).toBe("processing");
    await pass(5_000);
    expect(stored(second).status).toBe("completed");
    expect(db.eventTypes()).toEqual(["processing", "task_started", "processing", "task_completed", "processing", "task_started", "task_completed"]);
    expect(current.toasts.map((t) => t.title)).toEqual(["Remote task started", "Remote task completed", "Remote task started", "Remote task completed"]);
  });

  it.each([
    ["over the socket and by the poll", true],
    ["by two polls with the socket down", false],
  ])("takes a command delivered %s once while it waits in the queue", async (_name, socketUp) => {
    const db = new FakeRelayDb();
    db.socketUp = socketUp;
    current = setup({ execute_remote_task: { value: "ok", delayMs: 15_000 } }, db);
    await pass();
    const running = command("execute_task", { task_description: "Print the invoice" });
    const waiting = command("execute_task", { task_description: "Mail the invoice" });
    db.insert(COMMANDS, running);
    db.insert(COMMANDS, waiting);
    await pass(10_000);
    expect(current.stored(waiting).status).toBe("pending");
    await pass(30_000);
    expect(current.native.callsOf("verify_identity_token")).toHaveLength(2);
    expect(current.native.callsOf("execute_remote_task")).toHaveLength(2);
    expect(current.stored(waiting).status).toBe("completed");
  });

  it.each([
    ["a row another desktop already took", (db: FakeRelayDb, row: Row) => {
      db.socketUp = false;
      db.insert(COMMANDS, { ...row, status: "processing" });
      db.socketUp = true;
      db.announce(COMMANDS, row);
    }],
    ["a row whose take-over write is refused", (db: FakeRelayDb, row: Row) => {
      db.refuse.add(COMMANDS);
      db.insert(COMMANDS, row);
    }],
  ])("does not run %s", async (_name, deliver) => {
    current = setup({ execute_remote_task: { value: "ok" } });
    await pass();
    const row = command("execute_task", { task_description: "Delete old files" });
    deliver(current.db, row);
    await pass(25_000);
    expect(current.native.callsOf("verify_identity_token")).not.toEqual([]);
    expect(current.native.callsOf("execute_remote_task")).toEqual([]);
    expect(current.db.sent).toEqual([]);
    expect(current.toasts).toEqual([]);
  });

  const expired = jwt({ sub: USER, exp: START / 1000 - 1 });
  it.each<[string, unknown, Answer, string]>([
    ["no token", undefined, { value: null }, "No auth token provided"],
    ["two parts", "abc.def", { value: null }, "Invalid JWT format"],
    ["a middle part that is no JSON object", `x.${btoa("[1]")}.y`, { value: null }, "Invalid JWT format"],
    ["another user's token", jwt({ sub: "uid-eve" }), { value: null }, `Token sub "uid-eve" does not match expected "${USER}"`],
    ["an expired token", expired, { value: null }, "Token expired"],
    ["a foreign issuer", jwt({ sub: USER, iss: "https://evil.example.com/x" }), { value: null }, "Unexpected issuer: https://evil.example.com/x"],
    ["a forged signature", GOOD_TOKEN, { error: "The token's signature is not valid" }, "The token's signature is not valid"],
    ["an unsigned token in real mode", GOOD_TOKEN, { error: "An unsigned identity token is accepted only by an emulator" }, "An unsigned identity token is accepted only by an emulator"],
  ])("refuses %s", async (_name, token, verdict, reason) => {
    current = setup({ verify_identity_token: verdict, execute_remote_task: { value: "ok" } });
    await pass();
    const row = command("execute_task", { task_description: "Transfer money" }, token);
    if (token === undefined) row.payload = { task_description: "Transfer money" };
    current.db.insert(COMMANDS, row);
    await pass();
    expect(current.stored(row)).toMatchObject({ status: "failed", response: { error: `Authentication failed: ${reason}` } });
    expect(current.stored(row).completed_at).toBe(new Date(START + 1).toISOString());
    expect(current.native.callsOf("execute_remote_task")).toEqual([]);
    expect(current.db.sent).toEqual([]);
    expect(current.toasts).toEqual([]);
  });

  it("accepts a matching token without expiry or issuer once the native verifier does, and keeps it out of logs and rows", async () => {
    current = setup({ get_remote_bridge_status: { value: { is_running: false } } });
    await pass();
    const token = jwt({ sub: USER });
    const row = command("get_status", {}, token);
    current.db.insert(COMMANDS, row);
    await pass();
    expect(current.native.callsOf("verify_identity_token")).toEqual([{ idToken: token, uid: USER }]);
    expect(current.stored(row).status).toBe("completed");
    expect(JSON.stringify(current.stored(row).response)).not.toContain(token);
    expect(JSON.stringify(current.db.sent)).not.toContain(token);
    expect(JSON.stringify(logged)).not.toContain(token);
  });

  it.each<[string, string, Row, string, Record<string, unknown>[], Row]>([
    ["hour 0 stays midnight", "create_schedule", { automation_id: 4, execution_hour: 0 }, "create_schedule",
      [{ automationId: 4, recurrenceType: "daily", recurrenceDays: null, executionHour: 0, executionMinute: 0, timezone: "UTC", persistentRunId: null }],
      { success: true, schedule_id: 11, message: "Schedule created (daily)" }],
    ["no hour is nine", "create_schedule", { automation_id: 4, recurrence_type: "", timezone: "" }, "create_schedule",
      [{ automationId: 4, recurrenceType: "daily", recurrenceDays: null, executionHour: 9, executionMinute: 0, timezone: "UTC", persistentRunId: null }],
      { success: true, schedule_id: 11, message: "Schedule created (daily)" }],
    ["no automation is an error", "create_schedule", {}, "create_schedule", [], { error: "Missing automation_id" }],
    ["limit 0 is twenty", "get_history", { limit: 0 }, "get_execution_history_command", [{ limit: 20 }], { history: [] }],
    ["no limit is twenty", "get_history", {}, "get_execution_history_command", [{ limit: 20 }], { history: [] }],
    ["a limit is kept", "get_history", { limit: 5 }, "get_execution_history_command", [{ limit: 5 }], { history: [] }],
    ["details without a run id", "get_execution_details", {}, "get_execution_details_command", [], { error: "Missing execution_run_id" }],
    ["deleting without a schedule id", "delete_schedule", {}, "delete_schedule", [], { error: "Missing schedule_id" }],
    ["an unknown type", "reboot", {}, "reboot", [], { error: "Unknown command type: reboot" }],
  ])("answers %s", async (_name, type, payload, native, calls, response) => {
    current = setup({ create_schedule: { value: 11 }, get_execution_history_command: { value: [] } });
    await pass();
    const row = command(type, payload);
    current.db.insert(COMMANDS, row);
    await pass();
    expect(current.native.callsOf(native)).toEqual(calls);
    expect(current.stored(row)).toMatchObject({ status: "completed", response });
  });

  it("ends a command whose native call fails as failed, tells the web app, and goes on with the queue", async () => {
    current = setup({ execute_remote_task: { error: "Another task is running" }, continue_automation_task: { value: null } });
    await pass();
    const failing = command("execute_task", { task_description: "Book a room" });
    const next = command("continue_task", { continuation_prompt: "Also send the invite", automation_id: 3, execution_run_id: 8 });
    current.db.insert(COMMANDS, failing);
    current.db.insert(COMMANDS, next);
    await pass();
    expect(current.stored(failing)).toMatchObject({ status: "failed", response: { error: "Another task is running" } });
    expect(current.db.sent.map((m) => m.payload)).toContainEqual({
      event_type: "task_failed",
      command_id: failing.id,
      error: "Another task is running",
      message: "Failed: Another task is running",
    });
    expect(current.toasts).toContainEqual({ title: "Remote task failed", description: "Another task is running", status: "error", duration: 5000 });
    expect(current.stored(next)).toMatchObject({ status: "completed", response: { result: "ok", status_message: "Continuation completed successfully" } });
  });

  it("answers a greeting with the fallback quick reply when classification fails", async () => {
    current = setup({ classify_desktop_prompt: { error: "No model configured" } });
    await pass();
    const row = command("send_prompt", { prompt: "thanks!" });
    current.db.insert(COMMANDS, row);
    await pass();
    expect(current.stored(row)).toMatchObject({
      status: "completed",
      response: { result: "quick_reply", reply: "I can help with that! What desktop task would you like me to perform?", status_message: "Responded to prompt" },
    });
    expect(current.db.sent[1].payload).toMatchObject({ event_type: "prompt_classified", classification: "quick_reply", prompt: "thanks!" });
  });

  it("runs a clarified prompt as the composed request", async () => {
    current = setup({ execute_remote_task: { value: "Done" } });
    await pass();
    const context = { original_prompt: "Book a flight", clarification_question: "Which day?", clarification_answer: "Friday" };
    const row = command("send_prompt", { prompt: "Friday", clarification_context: context });
    current.db.insert(COMMANDS, row);
    await pass();
    const composed =
      "Original request: Book a flight\n\nClarification Q: Which day?\nUser's answer: Friday\n\nPlease execute the task based on the original request and the clarification provided.";
    expect(current.native.callsOf("execute_remote_task")).toEqual([
      { taskDescription: composed, automationId: null, clarificationContext: { originalPrompt: "Book a flight", clarificationQuestion: "Which day?", clarificationAnswer: "Friday" } },
    ]);
    expect(current.stored(row)).toMatchObject({ status: "completed", response: { result: "Done", status_message: "Task completed with clarification" } });
    expect(current.native.callsOf("classify_desktop_prompt")).toEqual([]);
  });

  it("forwards native run events and continues the run they announced", async () => {
    current = setup({ classify_desktop_prompt: { error: "offline" }, continue_automation_task: { value: null } });
    await pass();
    await current.native.emit("automation_started", { automationId: 7, execution_run_id: 9 });
    await current.native.emit("automation_completion_message", { message: "Report mailed" });
    expect(current.db.sent.map((m) => m.payload)).toEqual([
      { event_type: "automation_started", automationId: 7, execution_run_id: 9 },
      { event_type: "automation_completion_message", message: "Report mailed" },
    ]);
    await pass(60_000);
    const row = command("send_prompt", { prompt: "then archive it" });
    current.db.insert(COMMANDS, row);
    await pass();
    expect(current.native.callsOf("continue_automation_task")).toEqual([
      { automationId: 7, executionRunId: 9, continuationPrompt: "then archive it", previousObjective: "", previousCompletionMessage: "Report mailed", recentSteps: [] },
    ]);
    expect(current.stored(row)).toMatchObject({ status: "completed", response: { result: "ok", status_message: "Continuation completed" } });
  });
});

describe("the fallback classification", () => {
  const recent = { ...emptyLastTask(), automationId: 3, completedAt: START - 60_000 };
  const stale = { ...recent, completedAt: START - 300_000 };
  it.each([
    ["thanks!", "quick_reply", emptyLastTask()],
    ["  Hello there ", "quick_reply", emptyLastTask()],
    ["okay, open the mail", "new_task", emptyLastTask()],
    ["hi, please open the sales sheet and mail it", "new_task", emptyLastTask()],
    ["Then mail it to Bo", "continue_task", recent],
    ["then mail it to Bo (five minutes on)", "new_task", stale],
    ["then mail it to Bo (no task yet)", "new_task", emptyLastTask()],
    ["nowhere to go", "new_task", recent],
  ])("classifies %j as %s", (prompt, expected, task) => {
    expect(fallbackClassification(prompt, task, START).classification).toBe(expected);
  });
});
