import type { ChatMessage } from "../chat/messages";
import { BusyButton } from "../ui/BusyButton";
import { CountdownBar } from "./CountdownBar";

export function TakeoverCard({ message, latest, onComplete }: { message: ChatMessage; latest: boolean; onComplete: () => Promise<void> }) {
  const m = message.metadata ?? {};
  const open = latest && m.completed !== true;
  return (
    <div className="card card--takeover">
      <div className="card__label">Manual Action Required</div>
      <p className="card__text">{String(m.instructions ?? message.content)}</p>
      {typeof m.reasoning === "string" && m.reasoning && <p className="card__reasoning">{m.reasoning}</p>}
      {open && (
        <>
          <BusyButton className="button button--primary" busyLabel="Continuing..." onClick={onComplete}>
            I've completed the action - resume agent
          </BusyButton>
          <CountdownBar total={300} warnAfter={240} />
        </>
      )}
    </div>
  );
}
