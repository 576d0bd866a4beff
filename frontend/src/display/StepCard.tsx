import type { ChatMessage } from "../chat/messages";
import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";
import { TerminalOutputPane } from "../terminal/TerminalOutputPane";

export function StepCard({ message }: { message: ChatMessage }) {
  const m = message.metadata ?? {};
  const status = m.status;
  const icon =
    status === "completed" ? <span className="status status--ok"><Icon name="check" size={16} /></span>
    : status === "error" ? <span className="status status--error"><Icon name="cross" size={16} /></span>
    : <Spinner />;
  return (
    <div className={`card card--step card--step-${String(status)}`}>
      <div className="card__row">
        {icon}
        <span className="card__text">{message.content}</span>
      </div>
      {status === "executing" && typeof m.nextStep === "string" && m.nextStep && <div className="card__next">Next: {m.nextStep}</div>}
      {typeof m.error === "string" && m.error && <div className="card__error">{m.error}</div>}
      {m.terminalProcessId != null && <TerminalOutputPane processId={String(m.terminalProcessId)} command={typeof m.terminalCommand === "string" ? m.terminalCommand : null} />}
    </div>
  );
}
