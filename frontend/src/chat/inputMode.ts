import type { ChatMessage } from "./messages";

export type InputMode = "idle" | "planning" | "executing" | "completed";

const DECIDING = new Set(["completion", "stopped", "error", "quick_reply"]);

export function inputMode(messages: ChatMessage[], planning: boolean, playing: boolean): InputMode {
  if (messages.length === 0) return "idle";
  if (planning) return "planning";
  if (playing) return "executing";
  const last = messages.findLast((m) => DECIDING.has(m.type));
  return !last || last.type === "quick_reply" ? "idle" : "completed";
}
