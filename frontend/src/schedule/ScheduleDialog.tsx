import { useCallback, useEffect, useId, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { Field } from "../ui/Field";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { useToast } from "../ui/Toasts";
import { DAY_NAMES, hourLabel, hourRangeLabel, scheduleSummary } from "./labels";
import { INITIAL_FORM, pageTimeZone, scheduleRequest, toggleDay, type ScheduleForm } from "./scheduleRequest";
import { withDayList, type RecurrenceType, type Schedule } from "./types";
import "../ui/forms.css";
import "./schedule.css";

export interface ScheduleTarget {
  automationId: number;
  automationName: string;
  runId: number | null;
}

const REPEATS: [RecurrenceType, string][] = [
  ["daily", "Daily"],
  ["weekdays", "Weekdays (Mon-Fri)"],
  ["weekly", "Weekly (select days)"],
];

function ActiveSchedule({ schedule, onToggle, onDelete }: { schedule: Schedule; onToggle(): void; onDelete(): void }) {
  const summary = scheduleSummary(schedule);
  return (
    <li className="schedule-row">
      <div className="schedule-row__text">
        <span>{summary}</span>
        {schedule.next_run_at && <small>Next: {new Date(schedule.next_run_at).toLocaleString()}</small>}
      </div>
      <label className="switch" title={schedule.is_active ? "Active" : "Paused"}>
        <input type="checkbox" role="switch" aria-label={`Active: ${summary}`} checked={schedule.is_active} onChange={onToggle} />
        <span className="switch__track" aria-hidden="true" />
      </label>
      <button type="button" className="icon-button icon-button--danger" aria-label="Delete schedule" title="Delete schedule" onClick={onDelete}>
        <Icon name="close" size={16} />
      </button>
    </li>
  );
}

export function ScheduleDialog({ target, onClose }: { target: ScheduleTarget; onClose(): void }) {
  const toast = useToast();
  const id = useId();
  const { automationId, automationName, runId } = target;
  const [schedules, setSchedules] = useState<Schedule[]>([]);
  const [form, setForm] = useState<ScheduleForm>(INITIAL_FORM);
  const [busy, setBusy] = useState(false);
  const timezone = pageTimeZone();
  const edit = (change: Partial<ScheduleForm>) => setForm((f) => ({ ...f, ...change }));

  const load = useCallback(async () => {
    try {
      const list = await invoke<Schedule[]>("get_schedules_for_automation", { automationId });
      if (Array.isArray(list)) setSchedules(list.map(withDayList));
    } catch (error) {
      console.error("Failed to load schedules:", error);
    }
  }, [automationId]);
  useEffect(() => {
    void load();
  }, [load]);

  const toggle = async (schedule: Schedule) => {
    try {
      await invoke("update_schedule", { scheduleId: schedule.id, isActive: !schedule.is_active });
      setSchedules((list) => list.map((s) => (s.id === schedule.id ? { ...s, is_active: !s.is_active } : s)));
    } catch (error) {
      console.error("Failed to toggle schedule:", error);
    }
  };
  const remove = async (schedule: Schedule) => {
    try {
      await invoke("delete_schedule", { scheduleId: schedule.id });
      setSchedules((list) => list.filter((s) => s.id !== schedule.id));
      toast({ title: "Schedule deleted", status: "info", duration: 2000 });
    } catch (error) {
      console.error("Failed to delete schedule:", error);
    }
  };

  const create = async () => {
    const request = scheduleRequest(form, automationId, runId, timezone);
    if ("warning" in request) {
      toast({ title: request.warning, status: "warning", duration: 3000 });
      return;
    }
    setBusy(true);
    try {
      await invoke("create_schedule", request.args);
      toast({ title: "Schedule created", description: `Task will run ${form.recurrenceType} at ${hourLabel(form.hour)}`, status: "success", duration: 3000 });
      setForm(INITIAL_FORM);
      await load();
    } catch (error) {
      toast({ title: "Failed to create schedule", description: errorText(error), status: "error", duration: 5000 });
    } finally {
      setBusy(false);
    }
  };

  const continuing = runId !== null && form.runMode === "continue";
  return (
    <Modal
      title="Schedule Task"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
          <button type="button" className="button button--primary" disabled={busy} aria-busy={busy} onClick={() => void create()}>
            {busy ? "Scheduling..." : "Add Schedule"}
          </button>
        </>
      }
    >
      <div className="schedule-dialog">
        <div className="schedule-dialog__task">
          <span>Task:</span> <strong>{automationName}</strong>
        </div>
        {schedules.length > 0 && (
          <section aria-label="Active Schedules">
            <h3 className="schedule-dialog__heading">Active Schedules</h3>
            <ul className="schedule-dialog__list">
              {schedules.map((s) => (
                <ActiveSchedule key={s.id} schedule={s} onToggle={() => void toggle(s)} onDelete={() => void remove(s)} />
              ))}
            </ul>
          </section>
        )}
        <fieldset className="field">
          <legend>Repeat</legend>
          {REPEATS.map(([value, label]) => (
            <label key={value} className="schedule-dialog__choice">
              <input type="radio" name={`${id}-repeat`} value={value} checked={form.recurrenceType === value} onChange={() => edit({ recurrenceType: value })} />
              {label}
            </label>
          ))}
        </fieldset>
        {form.recurrenceType === "weekly" && (
          <fieldset className="field">
            <legend>Select Days</legend>
            <div className="schedule-dialog__days">
              {DAY_NAMES.map((name, day) => (
                <button key={name} type="button" className={`chip chip--button ${form.days.includes(day) ? "chip--active" : ""}`} aria-pressed={form.days.includes(day)} onClick={() => edit({ days: toggleDay(form.days, day) })}>
                  {name}
                </button>
              ))}
            </div>
          </fieldset>
        )}
        <Field label="Run at">
          <select value={form.hour} onChange={(e) => edit({ hour: Number(e.target.value) })}>
            {Array.from({ length: 24 }, (_, hour) => (
              <option key={hour} value={hour}>
                {hourRangeLabel(hour)}
              </option>
            ))}
          </select>
        </Field>
        <p className="note">Timezone: {timezone}</p>
        {runId !== null && (
          <fieldset className="field">
            <legend>Run mode</legend>
            <label className="schedule-dialog__choice">
              <input type="radio" name={`${id}-mode`} checked={form.runMode === "continue"} onChange={() => edit({ runMode: "continue" })} />
              Continue from this run
            </label>
            <label className="schedule-dialog__choice">
              <input type="radio" name={`${id}-mode`} checked={form.runMode === "fresh"} onChange={() => edit({ runMode: "fresh" })} />
              Run fresh each time
            </label>
            <p className="note">
              {continuing ? "Task will remember context from this run and continue where it left off" : "Task will start from scratch each time it runs"}
            </p>
          </fieldset>
        )}
        {continuing && (
          <Field
            label="Continuation instructions (optional)"
            hint={
              form.instructions
                ? 'Your instructions will be used instead of the default "Continue this run" prompt'
                : 'Leave empty to use the default "Continue this run" prompt'
            }
          >
            <textarea rows={3} placeholder="e.g. Check for new updates and email me a summary" value={form.instructions} onChange={(e) => edit({ instructions: e.target.value })} />
          </Field>
        )}
      </div>
    </Modal>
  );
}
