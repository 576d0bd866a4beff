import { IMMEDIATE_TYPES } from "./commandTypes";
import type { Row } from "./relayDb";

// Delivered rows: immediate types run at once, the others one after another
// in arrival order. A row delivered again while it waits or runs is ignored
// (the socket and the poll both deliver, and so does every poll).
export class CommandIntake {
  private readonly waiting: Row[] = [];
  private working = false;

  constructor(
    private readonly isRunning: (id: string) => boolean,
    private readonly run: (row: Row) => Promise<void>,
  ) {}

  deliver(row: Row): void {
    const id = String(row.id);
    if (this.isRunning(id) || this.waiting.some((queued) => String(queued.id) === id)) return;
    const type = String(row.command_type);
    if (IMMEDIATE_TYPES.has(type)) {
      console.log(`[RemoteBridge] Command ${id} (${type}) — processing immediately (bypass queue)`);
      void this.run(row);
      return;
    }
    this.waiting.push(row);
    console.log(`[RemoteBridge] Command ${id} queued (queue length: ${this.waiting.length})`);
    if (!this.working) void this.work();
  }

  clear(): void {
    this.waiting.length = 0;
  }

  private async work(): Promise<void> {
    this.working = true;
    for (let next = this.waiting.shift(); next; next = this.waiting.shift()) {
      try {
        await this.run(next);
      } catch (error) {
        console.error("[RemoteBridge] Queue processing error:", error);
      }
    }
    this.working = false;
  }
}
