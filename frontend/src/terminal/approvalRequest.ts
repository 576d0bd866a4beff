// One approval request as the page shows it, and the answer to it.

export interface ApprovalRequest {
  request_id: string;
  command: string;
  executable: string;
  resolved_path?: string | null;
  working_dir?: string | null;
  reason?: string | null;
  timestamp?: number | null;
}

export type Decision = "allow" | "allow_session" | "deny";

export interface ApprovalAnswer {
  requestId: string;
  decision: Decision;
  allowAlways: boolean;
}

export function asApprovalRequest(payload: unknown): ApprovalRequest | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.request_id !== "string" || !p.request_id || typeof p.command !== "string") return null;
  return { ...(p as object), request_id: p.request_id, command: p.command, executable: typeof p.executable === "string" ? p.executable : "" };
}

export type Choice = "allowAlways" | "allowOnce" | "session" | "deny";

export function answerFor(request: ApprovalRequest, choice: Choice): ApprovalAnswer {
  const requestId = request.request_id;
  switch (choice) {
    case "allowAlways":
      return { requestId, decision: "allow", allowAlways: true };
    case "allowOnce":
      return { requestId, decision: "allow", allowAlways: false };
    case "session":
      return { requestId, decision: "allow_session", allowAlways: false };
    case "deny":
      return { requestId, decision: "deny", allowAlways: false };
  }
}
