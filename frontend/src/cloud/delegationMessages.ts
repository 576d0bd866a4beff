import { message, type ChatMessage, type Metadata, type Stamp } from "../chat/messages";
import { characterCount, cutText } from "../ui/cutText";

// How the native delegation events change the chat list: pure functions over
// the list, so the chat reducer only routes to them.

export const DELEGATION_EVENTS = [
  "delegation_started",
  "delegation_step",
  "delegation_takeover_required",
  "delegation_takeover_resolved",
  "delegation_completed",
] as const;

export type DelegationEvent = (typeof DELEGATION_EVENTS)[number];

export type DelegationStatus = "running" | "completed" | "failed" | "stopped" | "timeout";

export interface CloudStep {
  stepIndex: number | null;
  actionType: string | null;
  explanation: string;
  status: string | null;
  error: string | null;
}

type Payload = Record<string, unknown>;

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);
const number = (value: unknown): number | null => (typeof value === "number" ? value : null);
const idText = (value: unknown): string => (typeof value === "string" || typeof value === "number" ? String(value) : "");
const ENDED: readonly string[] = ["completed", "failed", "stopped", "timeout"];

export const briefContent = (brief: string) => `Cloud browser: ${cutText(brief, 100, "…", 97)}`;

// The last card of `type` that the event's run id names (any card of that
// type when the event names none) and that `open` admits.
function matchIndex(messages: ChatMessage[], type: string, p: Payload, open: (m: Metadata) => boolean = () => true): number {
  const runId = p.local_run_id;
  const named = runId !== undefined && runId !== null;
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.type !== type) continue;
    const meta = m.metadata ?? {};
    if (named && meta.localRunId !== runId) continue;
    if (open(meta)) return i;
  }
  return -1;
}

function withMetadata(messages: ChatMessage[], index: number, change: (m: Metadata) => Metadata): ChatMessage[] {
  if (index < 0) return messages;
  const next = [...messages];
  next[index] = { ...messages[index], metadata: change(messages[index].metadata ?? {}) };
  return next;
}

function started(p: Payload, at: Stamp): ChatMessage {
  const brief = text(p.task_brief) || "(no brief)";
  return message(at, "delegation", briefContent(brief), {
    taskBrief: brief,
    status: "running",
    steps: [],
    proxyExecutionRunId: idText(p.proxy_execution_run_id),
    localRunId: p.local_run_id ?? null,
    parentLocalRunId: p.parent_local_run_id ?? null,
    vmIp: text(p.vm_ip),
    hostname: text(p.hostname),
  });
}

function addStep(meta: Metadata, p: Payload): Metadata {
  const steps = (Array.isArray(meta.steps) ? meta.steps : []) as CloudStep[];
  const stepIndex = number(p.step_index);
  if (stepIndex !== null && steps.some((s) => s.stepIndex === stepIndex)) return meta;
  const actionType = text(p.action_type);
  const step: CloudStep = { stepIndex, actionType, explanation: text(p.explanation) || actionType || "Step", status: text(p.status), error: text(p.error) };
  return { ...meta, steps: [...steps, step] };
}

export function endStatus(status: unknown): DelegationStatus {
  if (status === undefined || status === null) return "completed";
  return typeof status === "string" && ENDED.includes(status) ? (status as DelegationStatus) : "failed";
}

export function extractedPreview(data: unknown): string | undefined {
  if (data === undefined || data === null) return undefined;
  try {
    const shown = typeof data === "string" ? data : JSON.stringify(data);
    return shown === undefined ? undefined : cutText(shown, 1000, "…[truncated]");
  } catch {
    return undefined;
  }
}

export function memoryPreview(memory: unknown): string | undefined {
  const trimmed = typeof memory === "string" ? memory.trim() : "";
  if (!trimmed) return undefined;
  return cutText(trimmed, 6000, `…[truncated, ${characterCount(trimmed)} chars total]`);
}

function completed(meta: Metadata, p: Payload): Metadata {
  const next: Metadata = { ...meta, status: endStatus(p.status) };
  const replace = (key: string, value: unknown) => {
    if (value !== undefined && value !== null) next[key] = value;
  };
  replace("summary", text(p.summary));
  replace("durationSeconds", number(p.duration_seconds));
  replace("stepCount", number(p.steps_taken));
  replace("extractedDataPreview", extractedPreview(p.extracted_data));
  replace("memoryPreview", memoryPreview(p.memory));
  return next;
}

function takeover(p: Payload, at: Stamp): ChatMessage {
  const instructions = text(p.instructions);
  return message(at, "delegation_takeover", instructions || "Cloud needs you to take over", {
    proxyExecutionRunId: idText(p.proxy_execution_run_id),
    localRunId: p.local_run_id ?? null,
    parentAutomationId: p.parent_automation_id ?? null,
    instructions,
    reasoning: text(p.reasoning),
    startedAt: p.started_at ?? null,
    awaitingResume: false,
    resolved: false,
  });
}

// Events that match no card change nothing.
export function applyDelegationEvent(messages: ChatMessage[], event: DelegationEvent, payload: unknown, at: Stamp): ChatMessage[] {
  const p = (payload && typeof payload === "object" ? payload : {}) as Payload;
  switch (event) {
    case "delegation_started":
      return [...messages, started(p, at)];
    case "delegation_step":
      return withMetadata(messages, matchIndex(messages, "delegation", p), (m) => addStep(m, p));
    case "delegation_completed":
      return withMetadata(messages, matchIndex(messages, "delegation", p), (m) => completed(m, p));
    case "delegation_takeover_required":
      return [...messages, takeover(p, at)];
    case "delegation_takeover_resolved":
      return withMetadata(
        messages,
        matchIndex(messages, "delegation_takeover", p, (m) => m.resolved !== true),
        (m) => ({ ...m, resolved: true, awaitingResume: false }),
      );
  }
}
