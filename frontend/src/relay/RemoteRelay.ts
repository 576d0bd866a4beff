import { listen } from "../native/bridge";
import { errorText } from "../native/errorText";
import type { Toast } from "../ui/Toasts";
import { CommandIntake } from "./commandIntake";
import { runCommand } from "./commandTypes";
import { emptyLastTask, type LastTask } from "./lastTask";
import { AGENTS, COMMANDS, type Match, type RelayChannel, type RelayDb, type Row } from "./relayDb";
import { tokenFailure } from "./tokenCheck";

const HEARTBEAT_MS = 30_000;
const POLL_MS = 10_000;

const FORWARDED_EVENTS = ["automation_step", "automation_started", "automation_stopped", "automation_completion_message", "playback_status"];

export interface RelayOptions {
  db: RelayDb;
  // The relay runs only while the user allows remote access.
  userId: string;
  // The issuer address its identity tokens must start with ("{issuer}/"); none refuses every issuer.
  issuerPrefix: string | null;
  toast(toast: Toast): void;
  // True once registered online, false when the relay stops.
  onStatus?(online: boolean): void;
}

function isoNow(): string {
  return new Date().toISOString();
}

function asRow(value: unknown): Row {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Row) : {};
}

function ignoreRefusal(write: Promise<unknown>): void {
  write.catch(() => {});
}

// Takes the commands the web app writes for this user, runs them through the
// native side and writes their answers back, while a row in desktop_agents
// says this desktop is online.
export class RemoteRelay {
  private readonly task: LastTask = emptyLastTask();
  private readonly running = new Set<string>();
  private readonly intake = new CommandIntake(
    (id) => this.running.has(id),
    (row) => this.process(row),
  );
  private stopped = false;
  private channel: RelayChannel | null = null;
  private readonly timers: ReturnType<typeof setTimeout>[] = [];
  private readonly unlisteners: Promise<() => void>[] = [];

  constructor(private readonly options: RelayOptions) {}

  start(): void {
    const { db, userId } = this.options;
    const now = isoNow();
    db.upsert(
      AGENTS,
      { user_id: userId, status: "online", device_name: "Desktop Agent", remote_approved: true, last_heartbeat: now, updated_at: now },
      "user_id",
    ).then(
      () => {
        if (this.stopped) return;
        console.log("[RemoteBridge] Registered online");
        this.options.onStatus?.(true);
      },
      (error) => console.error("[RemoteBridge] Failed to register online:", errorText(error)),
    );
    this.timers.push(
      setInterval(() => ignoreRefusal(db.update(AGENTS, { last_heartbeat: isoNow(), status: "online", remote_approved: true }, { user_id: userId })), HEARTBEAT_MS),
      setTimeout(() => this.openChannel(), 0),
      setInterval(() => this.poll(), POLL_MS),
    );
    this.poll();
    for (const event of FORWARDED_EVENTS) {
      this.unlisteners.push(listen<unknown>(event, ({ payload }) => this.forward(event, asRow(payload))));
    }
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    for (const timer of this.timers) clearTimeout(timer);
    for (const unlisten of this.unlisteners) void unlisten.then((stop) => stop());
    this.intake.clear();
    const { db, userId } = this.options;
    if (this.channel) ignoreRefusal(db.removeChannel(this.channel));
    this.channel = null;
    this.options.onStatus?.(false);
    ignoreRefusal(db.update(AGENTS, { status: "offline", updated_at: isoNow() }, { user_id: userId }));
  }

  private openChannel(): void {
    const { userId } = this.options;
    this.channel = this.options.db.subscribe({
      name: `remote:${userId}`,
      inserts: { table: COMMANDS, filter: `user_id=eq.${userId}` },
      onInsert: (row) => {
        if (!this.stopped && row.status === "pending") this.intake.deliver(row);
      },
      onStatus: (status) => {
        if (status === "SUBSCRIBED") console.log("[RemoteBridge] Realtime subscription active — instant command delivery enabled");
        else console.warn(`[RemoteBridge] Realtime subscription ${status} — polling covers the gap`);
      },
    });
  }

  private poll(): void {
    const { db, userId } = this.options;
    db.select(COMMANDS, { user_id: userId, status: "pending" }, "created_at").then(
      (rows) => {
        if (this.stopped) return;
        for (const row of rows) this.intake.deliver(row);
      },
      (error) => console.error("[RemoteBridge] Poll failed:", errorText(error)),
    );
  }

  private forward(event: string, payload: Row): void {
    if (event === "automation_completion_message" && typeof payload.message === "string" && payload.message !== "") {
      this.task.completionMessage = payload.message;
      this.task.completedAt = Date.now();
    }
    if (event === "automation_started") {
      if (payload.automationId != null) this.task.automationId = payload.automationId;
      if (payload.execution_run_id != null) this.task.executionRunId = payload.execution_run_id;
    }
    this.channel?.send("task_event", { event_type: event, ...payload });
  }

  private finish(id: string, values: Row, match: Match = {}): void {
    ignoreRefusal(this.options.db.update(COMMANDS, { ...values, completed_at: isoNow() }, { id, ...match }));
  }

  private async process(row: Row): Promise<void> {
    const { db, userId } = this.options;
    const id = String(row.id);
    if (!userId || this.running.has(id)) return;
    this.running.add(id);
    try {
      const payload = asRow(row.payload);
      const refused = await tokenFailure(payload._auth_token, userId, this.options.issuerPrefix, Date.now());
      // Stopped meanwhile (permission withdrawn, signed out): the row stays pending.
      if (this.stopped) return;
      if (refused) {
        console.warn(`[RemoteBridge] Command ${id} refused: ${refused}`);
        this.finish(id, { status: "failed", response: { error: `Authentication failed: ${refused}` } }, { status: "pending" });
        return;
      }
      // Only the delivery that moves the row out of "pending" runs it: a row
      // delivered twice, or taken by another desktop, runs once.
      const taken = await db.update(COMMANDS, { status: "processing" }, { id, status: "pending" }).catch(() => []);
      if (taken.length === 0) {
        console.log(`[RemoteBridge] Command ${id} is no longer pending — not run`);
        return;
      }
      await this.runTaken(id, String(row.command_type), payload);
    } finally {
      this.running.delete(id);
    }
  }

  private async runTaken(id: string, type: string, payload: Row): Promise<void> {
    const announce = (eventType: string, fields: Row = {}) => {
      if (!this.stopped) this.channel?.send("task_event", { event_type: eventType, command_id: id, ...fields });
    };
    const toast = (shown: Toast) => {
      if (!this.stopped) this.options.toast(shown);
    };
    announce("processing", { command_type: type, message: `Processing ${type}...` });
    try {
      const response = await runCommand({ id, type, payload, task: this.task, now: Date.now, announce, toast });
      this.finish(id, { status: "completed", response });
    } catch (failure) {
      const error = errorText(failure);
      this.finish(id, { status: "failed", response: { error } });
      announce("task_failed", { error, message: `Failed: ${error}` });
      toast({ title: "Remote task failed", description: error.slice(0, 100), status: "error", duration: 5000 });
    }
  }
}
