import { useState } from "react";
import type { ChatMessage } from "../chat/messages";
import { CountdownBar } from "./CountdownBar";

export function TakeoverCard({ message, latest, onComplete }: { message: ChatMessage; latest: boolean; onComplete: () => Promise<void> }) {
  const m = message.metadata ?? {};
  const [busy, setBusy] = useState(false);
  const open = latest && m.completed !== true;
  return (
    <div className="card card--takeover">
      <div className="card__label">Manual Action Required</div>
      <p className="card__text">{String(m.instructions ?? message.content)}</p>
      {typeof m.reasoning === "string" && m.reasoning && <p className="card__reasoning">{m.reasoning}</p>}
      {open && (
        <>
          <button
            type="button"
            className="button button--primary"
            disabled={busy}
            aria-busy={busy}
            onClick={async () => {
              setBusy(true);
              await onComplete();
              setBusy(false);
            }}
          >
            {busy ? "Continuing..." : "I've completed the action - resume agent"}
          </button>
          <CountdownBar total={300} warnAfter={240} />
        </>
      )}
    </div>
  );
}
