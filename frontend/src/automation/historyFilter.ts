import type { RunRecord } from "./types";

// Runs shown for a search text (in the name or the additional instructions,
// ignoring case) and the scheduled-only filter.
export function filterHistory(
  runs: RunRecord[],
  search: string,
  scheduledOnly: boolean,
  scheduled: ReadonlySet<number>,
  planName: (id: number) => string | undefined,
): RunRecord[] {
  const needle = search.trim().toLowerCase();
  return runs.filter((record) => {
    if (scheduledOnly && !scheduled.has(record.run.automation_id)) return false;
    if (!needle) return true;
    const name = runName(record, planName);
    const instructions = record.run.additional_instructions ?? "";
    return name.toLowerCase().includes(needle) || instructions.toLowerCase().includes(needle);
  });
}

// The plan's name as the task plan list holds it comes first: a run's own copy
// is as old as the history page it came with, and a renamed plan shows its new
// name at once.
export function runName(record: RunRecord, planName: (id: number) => string | undefined): string {
  return planName(record.run.automation_id) || record.automation_name || `Automation #${record.run.automation_id}`;
}
