import { forwardRef, useLayoutEffect, useRef, useState, type Ref } from "react";
import type { InputMode } from "../chat/inputMode";
import { Icon } from "../ui/Icon";
import { Menu } from "../ui/Menu";

const PLACEHOLDERS: Record<InputMode, string> = {
  planning: "Planning...",
  executing: "Send a message to the agent...",
  completed: "Continue this task... (e.g., 'Now also export to PDF')",
  idle: "Tell me what you want done and I'll figure out the rest...",
};

interface Props {
  mode: InputMode;
  // The next prompt continues the run shown (else it starts a new task).
  continues: boolean;
  agentMode: boolean;
  onAgentModeChange(agentMode: boolean): void;
  onSend(text: string): void;
  onStop(): void;
  stopping?: boolean;
  large?: boolean;
}

// A finished run says "continue" only when the next prompt would continue it.
const placeholder = (mode: InputMode, continues: boolean) => PLACEHOLDERS[mode === "completed" && !continues ? "idle" : mode];

function ChatInputBox({ mode, continues, agentMode, onAgentModeChange, onSend, onStop, stopping, large }: Props, ref: Ref<HTMLTextAreaElement>) {
  const [text, setText] = useState("");
  const box = useRef<HTMLTextAreaElement | null>(null);
  const [min, max] = large ? [64, 160] : [44, 140];

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(max, Math.max(min, el.scrollHeight))}px`;
  }, [text, min, max]);

  const send = () => {
    const trimmed = text.trim();
    if (!trimmed || mode === "planning") return;
    setText("");
    onSend(trimmed);
  };

  return (
    <div className={`chat-input ${large ? "chat-input--large" : ""}`}>
      <textarea
        ref={(el) => {
          box.current = el;
          if (typeof ref === "function") ref(el);
          else if (ref) ref.current = el;
        }}
        className="chat-input__box"
        aria-label="Message"
        placeholder={placeholder(mode, continues)}
        disabled={mode === "planning"}
        value={text}
        rows={1}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.shiftKey) {
            e.preventDefault();
            send();
          }
        }}
      />
      <div className="chat-input__bar">
        {mode === "idle" ? (
          <Menu
            label="Choose mode"
            className="chat-input__mode"
            trigger={<span className="chip">{agentMode ? "Agent Mode" : "Task Mode"}</span>}
            items={[
              { label: "Task Mode", hint: "Step-by-step plan, then executes it", onSelect: () => onAgentModeChange(false) },
              { label: "Agent Mode", hint: "Autonomous agent that adapts as it goes", onSelect: () => onAgentModeChange(true) },
            ]}
          />
        ) : (
          <span />
        )}
        <div className="chat-input__actions">
          {mode === "executing" && (
            <button type="button" className="icon-button icon-button--danger" aria-label="Stop execution" title="Stop execution" disabled={stopping} aria-busy={stopping} onClick={onStop}>
              <Icon name="stop" />
            </button>
          )}
          <button type="button" className="icon-button icon-button--primary" aria-label="Send" title="Send" disabled={!text.trim() || mode === "planning"} onClick={send}>
            <Icon name="send" />
          </button>
        </div>
      </div>
    </div>
  );
}

export const ChatInput = forwardRef(ChatInputBox);
