import type { ExecutionStep, Page, RunRecord } from "../automation/types";
import type { AnnouncedRun } from "./chatReducer";

type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

// The stored steps of a run that has just ended. A run announced without its
// id (agent mode) is the newest run of its plan, since one run goes at a time.
export async function storedRunSteps(invoke: Invoke, run: AnnouncedRun): Promise<ExecutionStep[] | null> {
  if (run.runId !== null) {
    const details = await invoke<{ steps?: ExecutionStep[] }>("get_execution_details_command", { executionRunId: run.runId });
    return Array.isArray(details?.steps) ? details.steps : null;
  }
  if (run.planId === null) return null;
  const page = await invoke<Page<RunRecord>>("get_execution_history_paginated", { limit: 1, offset: 0 });
  const newest = Array.isArray(page?.data) ? page.data[0] : undefined;
  return newest?.run.automation_id === run.planId && Array.isArray(newest.steps) ? newest.steps : null;
}
