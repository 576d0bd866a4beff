import { useState } from "react";
import type { ChatMessage } from "../chat/messages";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { BusyButton } from "../ui/BusyButton";

// The card turns resolved only when the native side says so.
export function CloudTakeoverCard({ message, latest }: { message: ChatMessage; latest: boolean }) {
  const m = message.metadata ?? {};
  const [failure, setFailure] = useState<string | null>(null);
  const resolved = m.resolved === true;
  const awaiting = m.awaitingResume === true;
  const runId = typeof m.proxyExecutionRunId === "string" ? m.proxyExecutionRunId : "";

  const resume = async () => {
    if (!runId) {
      setFailure("Missing run id — can't signal resume");
      return;
    }
    setFailure(null);
    try {
      await invoke("complete_cloud_takeover", { proxyExecutionRunId: runId });
    } catch (error) {
      setFailure(errorText(error, "Failed to resume"));
    }
  };

  return (
    <div className="card card--takeover">
      <div className="card__label">{resolved ? "Cloud resumed" : awaiting ? "Resuming…" : "Cloud paused — your input needed"}</div>
      {typeof m.instructions === "string" && m.instructions && <p className="card__text">{m.instructions}</p>}
      {typeof m.reasoning === "string" && m.reasoning && <p className="card__reasoning"><em>{m.reasoning}</em></p>}
      {!resolved && <p className="card__hint">Click into the embedded cloud browser, complete the action, then click Resume below.</p>}
      {latest && !resolved && !awaiting && (
        <BusyButton className="button button--primary" busyLabel="Resuming…" onClick={resume}>
          I've handled it — resume cloud
        </BusyButton>
      )}
      {failure && !resolved && <div className="card__error">{failure}</div>}
    </div>
  );
}
