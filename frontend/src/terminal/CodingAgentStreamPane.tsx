import { useEffect, useRef, useState } from "react";
import { CopyButton } from "../ui/CopyButton";
import { characterCount, cutText } from "../ui/cutText";
import { Icon } from "../ui/Icon";
import type { CodingAgentStreamState, ToolCall } from "./codingAgentStream";

const STATUS_LABEL: Record<ToolCall["status"], string> = { started: "Starting", running: "Running", completed: "Done", error: "Error" };
const isShellTool = (name: string) => /bash|shell|command/.test(name.toLowerCase());
const inputText = (input: unknown) => (typeof input === "string" ? input : (JSON.stringify(input, null, 2) ?? ""));

function ToolCard({ call }: { call: ToolCall }) {
  const [open, setOpen] = useState(call.status === "running");
  return (
    <div className={`agent-tool agent-tool--${call.status}`}>
      <div className="agent-tool__header">
        <button type="button" className="agent-tool__toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          {isShellTool(call.name) && <Icon name="terminal" size={14} />}
          <span>{call.name}</span>
          <span className="badge">{STATUS_LABEL[call.status]}</span>
        </button>
        <CopyButton label="Copy output" text={() => call.result ?? inputText(call.input)} />
      </div>
      {open && (
        <div className="agent-tool__body">
          <div className="agent-tool__label">Input:</div>
          <pre>{cutText(inputText(call.input), 500, "...")}</pre>
          {call.result !== undefined ? (
            <>
              <div className="agent-tool__label">Output:</div>
              <pre className={call.status === "error" ? "agent-tool__error" : undefined}>{cutText(call.result, 1000, "...")}</pre>
            </>
          ) : (
            call.status === "running" && <div className="agent-tool__label">Executing...</div>
          )}
        </div>
      )}
    </div>
  );
}

function Thinking({ text }: { text: string }) {
  const [open, setOpen] = useState(true);
  return (
    <div className="agent-thinking">
      <div className="agent-tool__header">
        <button type="button" className="agent-tool__toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          <span>Thinking...</span>
          <span className="badge">{characterCount(text)} chars</span>
        </button>
        <CopyButton label="Copy thinking" text={() => text} />
      </div>
      {open && <pre className="agent-thinking__text">{text}</pre>}
    </div>
  );
}

export function CodingAgentStreamPane({ state, command }: { state: CodingAgentStreamState; command: string | null }) {
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (body.current) body.current.scrollTop = body.current.scrollHeight;
  }, [state.content]);
  const calls = [...state.toolCalls.values()];
  const waiting = !state.thinking && !state.content && calls.length === 0;
  return (
    <div className="terminal-pane agent-pane">
      <div className="terminal-pane__header">
        <span className={`agent-pane__dot ${state.isComplete ? "agent-pane__dot--done" : ""}`} aria-hidden="true" />
        <span className="terminal-pane__command">{command ? `$ ${cutText(command, 50, "...")}` : "Claude CLI"}</span>
        {state.isComplete && <span className="badge badge--green">Complete</span>}
        {state.hasError && <span className="badge badge--red">Error</span>}
        {state.content && <CopyButton label="Copy response" text={() => state.content} />}
      </div>
      <div ref={body} className="terminal-pane__body agent-pane__body">
        {state.thinking && <Thinking text={state.thinking} />}
        {calls.map((call) => (
          <ToolCard key={call.id} call={call} />
        ))}
        {state.content && <div className="agent-pane__content">{state.content}</div>}
        {state.hasError && (
          <div className="agent-pane__error">
            <strong>Error</strong> {state.errorMessage}
          </div>
        )}
        {waiting && <div className="agent-pane__waiting">Waiting for Claude...</div>}
      </div>
    </div>
  );
}
