import { clockText, useElapsedSeconds } from "./useCountdown";

// A bar that fills over `total` seconds, red after `warnAfter`, with the time left.
export function CountdownBar({ total, warnAfter }: { total: number; warnAfter: number }) {
  const elapsed = useElapsedSeconds(true);
  const late = elapsed >= warnAfter;
  return (
    <div className="countdown">
      <div className="countdown__track">
        <div className={`countdown__fill ${late ? "countdown__fill--late" : ""}`} style={{ width: `${Math.min(100, (elapsed / total) * 100)}%` }} />
      </div>
      <span className="countdown__time">{clockText(total - elapsed)}</span>
    </div>
  );
}
