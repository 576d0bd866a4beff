// One entry of the chat list and the pieces that make new ones.

export type MessageType =
  | "user_prompt"
  | "clarification_response"
  | "planning"
  | "phase_plan"
  | "execution_step"
  | "clarification_ask"
  | "takeover_request"
  | "quick_reply"
  | "completion"
  | "error"
  | "stopped"
  | "system"
  | "takeover_complete"
  | "delegation"
  | "delegation_takeover";

export type Role = "user" | "assistant" | "system";

export type Metadata = Record<string, unknown>;

export interface ChatMessage {
  id: string;
  type: MessageType;
  role: Role;
  timestamp: string;
  content: string;
  metadata?: Metadata;
}

// Identity and time of a message, made outside the reducer so it stays pure.
export interface Stamp {
  id: string;
  timestamp: string;
}

export function stamp(now = Date.now()): Stamp {
  const suffix = Math.random().toString(36).slice(2, 7).padEnd(5, "0");
  return { id: `msg-${now}-${suffix}`, timestamp: new Date(now).toISOString() };
}

const ROLES: Record<MessageType, Role> = {
  user_prompt: "user",
  clarification_response: "user",
  planning: "assistant",
  phase_plan: "assistant",
  execution_step: "assistant",
  clarification_ask: "assistant",
  takeover_request: "assistant",
  quick_reply: "assistant",
  completion: "assistant",
  error: "assistant",
  stopped: "system",
  system: "system",
  takeover_complete: "system",
  delegation: "assistant",
  delegation_takeover: "assistant",
};

export function message(at: Stamp, type: MessageType, content: string, metadata?: Metadata): ChatMessage {
  return { ...at, type, role: ROLES[type], content, ...(metadata ? { metadata } : {}) };
}
