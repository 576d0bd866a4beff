import "./terminal.css";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/Toasts";
import { useRunEnded } from "../native/useRunEnded";
import { answerFor, asApprovalRequest, type ApprovalRequest, type Choice } from "./approvalRequest";

// After the shown request changes, input waits this long, so a key or click
// meant for one command cannot approve the next.
export const INPUT_GUARD_MS = 500;

const isMac = typeof navigator !== "undefined" && /Mac/i.test(navigator.platform);

function Detail({ label, value }: { label: string; value: string | null | undefined }) {
  if (!value) return null;
  return (
    <div className="approval__detail">
      <span className="approval__label">{label}</span> <span>{value}</span>
    </div>
  );
}

// Mounted once by the main screen; shows the newest request. An older one is
// left to end natively by its time-out, and none outlives its run.
export function TerminalApprovalDialog() {
  const [shown, setShown] = useState<ApprovalRequest | null>(null);
  const [remember, setRemember] = useState(false);
  const [armed, setArmed] = useState(false);
  const [sending, setSending] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const shownId = shown?.request_id ?? null;

  useNativeEvent("terminal-approval-request", ({ payload }) => {
    const request = asApprovalRequest(payload);
    if (request) setShown(request);
  });
  useRunEnded(() => setShown(null));
  // A request that ended by its time limit while the run goes on.
  useNativeEvent<{ request_id?: unknown }>("terminal-approval-ended", ({ payload }) => {
    setShown((current) => (current && current.request_id === payload?.request_id ? null : current));
  });
  const toast = useToast();

  useEffect(() => {
    setRemember(false);
    setArmed(false);
    if (!shownId) return;
    dialog.current?.focus();
    const timer = setTimeout(() => setArmed(true), INPUT_GUARD_MS);
    return () => clearTimeout(timer);
  }, [shownId]);

  const choose = async (choice: Choice) => {
    if (!shown || !armed || sending) return;
    setSending(true);
    let answer: unknown;
    try {
      answer = await invoke("respond_terminal_approval", { ...answerFor(shown, choice) });
    } catch (error) {
      // The request still waits: the dialog stays for another choice.
      console.error("Failed to resolve approval:", error);
      setSending(false);
      return;
    }
    setSending(false);
    setShown((current) => (current?.request_id === shown.request_id ? null : current));
    if (isEnded(answer)) {
      toast({ title: "This question had already ended", description: "The command was not run.", status: "warning", duration: 6000 });
    }
    const notKept = notKeptReason(answer);
    if (notKept) {
      toast({ title: "Your choice was not kept", description: `The command runs this once only: ${notKept}.`, status: "warning", duration: 10000 });
    }
  };

  // Keys are taken before the page sees them: nothing behind the dialog reacts.
  const live = useRef({ choose, remember });
  live.current = { choose, remember };
  useEffect(() => {
    if (!shownId) return;
    const onKey = (e: KeyboardEvent) => {
      const inside = dialog.current?.contains(e.target as Node) ?? false;
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        void live.current.choose("deny");
      } else if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        e.stopPropagation();
        void live.current.choose(live.current.remember ? "allowAlways" : "allowOnce");
      } else if (e.key === "Tab") {
        trapFocus(e, dialog.current);
      } else if (!inside) {
        e.stopPropagation();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [shownId]);

  if (!shown) return null;
  const idle = armed && !sending;
  const requestedAt = typeof shown.timestamp === "number" ? new Date(shown.timestamp).toLocaleTimeString() : null;
  const button = (choice: Choice, label: string, icon: "cross" | "lock" | "check", kind: string) => (
    <button type="button" className={`button ${kind}`} aria-disabled={!idle} onClick={() => void choose(choice)}>
      <Icon name={icon} size={16} /> {label}
    </button>
  );

  return (
    <div className="modal__backdrop approval__backdrop">
      <div ref={dialog} className={`modal approval ${idle ? "" : "approval--waiting"}`} role="alertdialog" aria-modal="true" aria-labelledby="approval-title" tabIndex={-1} data-request-id={shown.request_id}>
        <h2 id="approval-title" className="modal__title">
          <Icon name="warning" /> Terminal Command Approval
        </h2>
        <p className="approval__subtitle">An automation wants to run a terminal command</p>
        <pre className="approval__command">{shown.command}</pre>
        <Detail label="Executable:" value={shown.resolved_path || shown.executable} />
        <Detail label="Working Directory:" value={shown.working_dir} />
        <Detail label="Reason:" value={shown.reason} />
        <Detail label="Requested at:" value={requestedAt} />
        <label className="approval__remember">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
          <span>
            Remember my choice for <code>{shown.command}</code>
          </span>
        </label>
        <div className="modal__footer">
          {button("deny", "Deny", "cross", "button--danger")}
          {button("session", "This Session", "lock", "")}
          {button(remember ? "allowAlways" : "allowOnce", remember ? "Allow Always" : "Allow Once", "check", "button--primary")}
        </div>
        <div className="approval__hints">
          <span><kbd>Esc</kbd> Deny</span>
          <span><kbd>{isMac ? "⌘" : "Ctrl"}</kbd> + <kbd>Enter</kbd> Allow</span>
        </div>
      </div>
    </div>
  );
}

function isEnded(answer: unknown): boolean {
  return typeof answer === "object" && answer !== null && (answer as { ended?: unknown }).ended === true;
}

// Why an "Allow Always" was not kept (the policy file is not believed); null when it was, or it was no such answer.
function notKeptReason(answer: unknown): string | null {
  if (typeof answer !== "object" || answer === null) return null;
  const reason = (answer as { not_kept?: unknown }).not_kept;
  return typeof reason === "string" ? reason : null;
}

function trapFocus(e: KeyboardEvent, dialog: HTMLElement | null) {
  if (!dialog) return;
  const focusable = [...dialog.querySelectorAll<HTMLElement>("button, input, [href], [tabindex]:not([tabindex='-1'])")];
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const active = document.activeElement;
  if (!dialog.contains(active) || (e.shiftKey && active === first) || (!e.shiftKey && active === last)) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }
}
