import type { RunRecord } from "../automation/types";
import { Icon } from "../ui/Icon";
import { RunStatusIcon } from "./RunStatusIcon";

const BADGES: Record<string, string> = {
  completed: "green",
  running: "blue",
  executing: "blue",
  failed: "red",
  error: "red",
};

export function runDuration(startedAt: string, completedAt: string | null): string | null {
  if (!completedAt) return null;
  const seconds = Math.max(0, Math.floor((Date.parse(completedAt) - Date.parse(startedAt)) / 1000));
  if (Number.isNaN(seconds)) return null;
  return seconds >= 60 ? `${Math.floor(seconds / 60)}m ${seconds % 60}s` : `${seconds}s`;
}

interface Props {
  record: RunRecord;
  // The plan's name as the task plan list holds it: newer than the run's own
  // copy after a rename.
  planName: string | null;
  // Editing and scheduling appear once their screens are mounted.
  onEdit?(): void;
  onSchedule?(): void;
  onRunAgain(): void;
}

export function RunHeader({ record, planName, onEdit, onSchedule, onRunAgain }: Props) {
  const { run } = record;
  const duration = runDuration(run.started_at, run.completed_at);
  return (
    <header className="run-header">
      <RunStatusIcon status={run.status} />
      <h2 className="run-header__name">{planName || record.automation_name || "Task Details"}</h2>
      <span className={`badge badge--${BADGES[run.status] ?? "grey"}`}>{run.status}</span>
      {duration && <span className="run-header__duration">{duration}</span>}
      <div className="run-header__actions">
        {onEdit && (
          <button type="button" className="button" title="Edit task plan" onClick={onEdit}>
            <Icon name="edit" size={16} /> Edit
          </button>
        )}
        {onSchedule && (run.status === "completed" || run.status === "stopped") && (
          <button type="button" className="button" title="Run on a schedule" onClick={onSchedule}>
            <Icon name="calendar" size={16} /> Schedule
          </button>
        )}
        <button type="button" className="button button--primary" title="Run this task again" onClick={onRunAgain}>
          <Icon name="replay" size={16} /> Run Again
        </button>
      </div>
    </header>
  );
}
