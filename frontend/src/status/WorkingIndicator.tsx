import { useState } from "react";
import { useNativeEvent } from "../native/useNativeEvent";
import { useRunEnded } from "../native/useRunEnded";
import { clockText } from "../display/useCountdown";
import "./status.css";

// A pulsing mark in the header while a run reports its usage.
export function WorkingIndicator() {
  const [elapsed, setElapsed] = useState<number | null>(null);
  useNativeEvent<{ elapsedSeconds?: unknown }>("usage_update", ({ payload }) => {
    const seconds = payload?.elapsedSeconds;
    setElapsed(typeof seconds === "number" ? seconds : 0);
  });
  useRunEnded(() => setElapsed(null));
  if (elapsed === null) return null;
  const tooltip = `Vestrel is working - ${clockText(elapsed)} elapsed`;
  return (
    <span className="working-indicator" tabIndex={0} role="status" aria-label={tooltip}>
      <span className="working-indicator__icon" aria-hidden="true" />
      <span className="working-indicator__tooltip" role="tooltip">
        {tooltip}
      </span>
    </span>
  );
}
