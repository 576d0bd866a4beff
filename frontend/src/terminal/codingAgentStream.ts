// What a coding-agent command-line tool has streamed so far for one process:
// a pure reducer over its five native events.

export type ToolStatus = "started" | "running" | "completed" | "error";

export interface ToolCall {
  id: string;
  name: string;
  input: unknown;
  status: ToolStatus;
  result?: string;
  startedAt: number;
  updatedAt: number;
}

export interface CodingAgentStreamState {
  isClaudeCli: boolean;
  thinking: string;
  content: string;
  // Insertion order is the order the calls started.
  toolCalls: ReadonlyMap<string, ToolCall>;
  hasError: boolean;
  errorMessage?: string;
  isComplete: boolean;
  lastUpdated: number;
}

export const CODING_AGENT_EVENTS = [
  "claude-cli-detected",
  "claude-stream",
  "claude-tool",
  "claude-thinking",
  "claude-content",
] as const;

export type CodingAgentEvent = (typeof CODING_AGENT_EVENTS)[number];

type Payload = Record<string, unknown>;

export function initialStreamState(now: number): CodingAgentStreamState {
  return { isClaudeCli: false, thinking: "", content: "", toolCalls: new Map(), hasError: false, isComplete: false, lastUpdated: now };
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);
const TOOL_STATUSES: readonly string[] = ["started", "running", "completed", "error"];
const toolStatus = (value: unknown, fallback: ToolStatus): ToolStatus =>
  typeof value === "string" && TOOL_STATUSES.includes(value) ? (value as ToolStatus) : fallback;

function withTool(state: CodingAgentStreamState, call: ToolCall): CodingAgentStreamState {
  const toolCalls = new Map(state.toolCalls);
  toolCalls.set(call.id, call);
  return { ...state, toolCalls };
}

function updateTool(state: CodingAgentStreamState, id: string, fields: Partial<ToolCall>, at: number): CodingAgentStreamState {
  const previous = state.toolCalls.get(id);
  return previous ? withTool(state, { ...previous, ...fields, updatedAt: at }) : state;
}

function applyStreamItem(state: CodingAgentStreamState, p: Payload, at: number): CodingAgentStreamState {
  const toolId = text(p.tool_id);
  const changesTool = p.output_type === "tool_end" || p.output_type === "tool_result";
  if (changesTool && !state.toolCalls.has(toolId)) return state;
  const next = { ...state, isClaudeCli: true };
  switch (p.output_type) {
    case "thinking":
    case "thinking_delta":
      return text(p.content) ? { ...next, thinking: next.thinking + text(p.content) } : next;
    case "content":
    case "content_delta":
      return { ...next, content: next.content + text(p.content) };
    case "tool_start":
      if (!toolId || !text(p.tool_name)) return next;
      return withTool(next, { id: toolId, name: text(p.tool_name), input: p.tool_input, status: "started", startedAt: at, updatedAt: at });
    case "tool_end": {
      const previous = next.toolCalls.get(toolId);
      return updateTool(next, toolId, { status: "running", input: p.tool_input ?? previous?.input }, at);
    }
    case "tool_result":
      return updateTool(next, toolId, { status: "completed", result: text(p.content) }, at);
    case "message_start":
      return { ...next, thinking: "", content: "", toolCalls: new Map(), isComplete: false };
    case "message_end":
      return { ...next, isComplete: true };
    case "error":
      return { ...next, hasError: true, errorMessage: text(p.content) };
    default:
      return next;
  }
}

function applyToolEvent(state: CodingAgentStreamState, p: Payload, at: number): CodingAgentStreamState {
  const id = text(p.tool_id);
  if (!id) return state;
  const previous = state.toolCalls.get(id);
  return withTool(state, {
    id,
    name: text(p.tool_name) || previous?.name || "",
    input: p.input ?? previous?.input,
    status: toolStatus(p.status, previous?.status ?? "started"),
    result: optionalText(p.result) ?? previous?.result,
    startedAt: previous?.startedAt ?? at,
    updatedAt: at,
  });
}

// Applies `event` when its payload belongs to `processId`; anything else
// returns the state unchanged (the same object, so nothing re-renders).
export function codingAgentReducer(
  state: CodingAgentStreamState,
  event: string,
  payload: unknown,
  processId: string,
): CodingAgentStreamState {
  if (!payload || typeof payload !== "object") return state;
  const p = payload as Payload;
  if (String(p.process_id) !== processId) return state;
  const at = typeof p.timestamp === "number" ? p.timestamp : state.lastUpdated;
  let next: CodingAgentStreamState;
  switch (event) {
    case "claude-cli-detected":
      next = { ...state, isClaudeCli: true };
      break;
    case "claude-thinking":
      next = { ...state, thinking: state.thinking + text(p.thinking) };
      break;
    case "claude-content":
      next = { ...state, content: state.content + text(p.content) };
      break;
    case "claude-tool":
      next = applyToolEvent(state, p, at);
      break;
    case "claude-stream":
      next = applyStreamItem(state, p, at);
      break;
    default:
      return state;
  }
  return next === state ? state : { ...next, lastUpdated: at };
}
