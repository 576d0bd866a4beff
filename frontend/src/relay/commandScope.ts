import type { Toast } from "../ui/Toasts";
import type { LastTask } from "./lastTask";
import type { Row } from "./relayDb";

// What a command's handler may use while it runs.
export interface CommandScope {
  id: string;
  type: string;
  payload: Row;
  task: LastTask;
  now(): number;
  // A task_event on the user's channel: {event_type, command_id, ...fields}.
  announce(eventType: string, fields?: Row): void;
  toast(toast: Toast): void;
}

// The payload's text, or the fallback when it is absent or empty.
export function textOf(payload: Row, key: string, fallback = ""): string {
  const value = payload[key];
  return typeof value === "string" && value !== "" ? value : fallback;
}

export function valueOf(payload: Row, key: string): unknown {
  return payload[key] ?? null;
}

export function firstChars(text: string, count: number): string {
  return text.slice(0, count);
}
