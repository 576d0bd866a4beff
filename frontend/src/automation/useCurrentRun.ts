import { useRef, useState } from "react";
import { invoke } from "../native/bridge";
import { useRunChanged } from "../native/useRunChanged";
import type { ExecutionRun, RunRecord } from "./types";

// What the run header shows of a run.
type RunState = Pick<ExecutionRun, "status" | "started_at" | "completed_at">;

function runState(value: unknown): RunState | null {
  const run = value as Partial<ExecutionRun> | null;
  if (!run || typeof run.status !== "string" || typeof run.started_at !== "string") return null;
  if (run.completed_at !== null && typeof run.completed_at !== "string") return null;
  return { status: run.status, started_at: run.started_at, completed_at: run.completed_at };
}

// The run opened from the history as it is stored now. The copy taken when it
// was opened goes stale once a follow-up reopens the run, here or in another
// process, so the run is read again on the events on which the history list
// reloads, and every few seconds while it is open.
export function useCurrentRun(opened: RunRecord | null): RunRecord | null {
  const [stored, setStored] = useState<{ of: RunRecord; run: RunState } | null>(null);
  const live = useRef(opened);
  live.current = opened;
  // A run's end sends several events: only the newest read's answer is kept.
  const latestRead = useRef(0);

  useRunChanged(() => {
    const of = live.current;
    if (!of) return;
    const asked = ++latestRead.current;
    invoke<{ run?: unknown }>("get_execution_details_command", { executionRunId: of.run.id }).then(
      (details) => {
        const run = runState(details?.run);
        if (asked === latestRead.current && run) setStored({ of, run });
      },
      (error) => console.warn("Could not read the open run again:", error),
    );
  }, opened !== null);

  if (!opened || stored?.of !== opened) return opened;
  return { ...opened, run: { ...opened.run, ...stored.run } };
}
