import { useEffect, useRef, useState } from "react";
import { Spinner } from "../ui/Spinner";
import { BAR_MAX, BAR_STEP, BAR_TICK_MS, STAGES } from "./stages";
import "./recording.css";

// Shown while a recording becomes a plan. Nothing closes it but the native
// side's answer, and focus cannot leave it. Mounted only while shown, so a
// new showing starts again at the first stage and an empty bar.
export function RecordingProgressOverlay() {
  const [stage, setStage] = useState(0);
  const [progress, setProgress] = useState(0);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => setStage((s) => (s + 1) % STAGES.length), STAGES[stage].ms);
    return () => clearTimeout(timer);
  }, [stage]);

  useEffect(() => {
    const timer = setInterval(() => setProgress((p) => Math.min(BAR_MAX, p + BAR_STEP)), BAR_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    box.current?.focus();
    const hold = (event: FocusEvent) => {
      if (!box.current?.contains(event.target as Node)) box.current?.focus();
    };
    document.addEventListener("focusin", hold);
    return () => document.removeEventListener("focusin", hold);
  }, []);

  const { title, description } = STAGES[stage];
  return (
    <div className="modal__backdrop">
      <div
        ref={box}
        className="modal recording-overlay"
        role="alertdialog"
        aria-modal="true"
        aria-label="Creating your task"
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key === "Tab" || e.key === "Escape") e.preventDefault();
        }}
      >
        <Spinner />
        <h2 className="recording-overlay__title">{title}</h2>
        <p className="recording-overlay__text">{description}</p>
        <div className="recording-overlay__bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
          <div className="recording-overlay__fill" style={{ width: `${progress}%` }} />
        </div>
        <small className="recording-overlay__note">This typically takes 15-30 seconds</small>
      </div>
    </div>
  );
}
