import type { ChatMessage } from "./messages";

export type DisplayItem = { kind: "message"; message: ChatMessage } | { kind: "steps"; messages: ChatMessage[] };

const isStepLike = (m: ChatMessage) => m.type === "execution_step" || m.type === "phase_plan";
const closesRun = (m: ChatMessage) => m.type === "completion" || m.type === "stopped" || m.type === "error";

// Runs of steps and phases fold into one item when an ending follows them.
export function groupForDisplay(messages: ChatMessage[]): DisplayItem[] {
  const items: DisplayItem[] = [];
  let held: ChatMessage[] = [];
  const release = (folded: boolean) => {
    if (held.length === 0) return;
    if (folded) items.push({ kind: "steps", messages: held });
    else for (const m of held) items.push({ kind: "message", message: m });
    held = [];
  };
  for (const m of messages) {
    if (isStepLike(m)) {
      held.push(m);
      continue;
    }
    release(closesRun(m));
    items.push({ kind: "message", message: m });
  }
  release(false);
  return items;
}
