import { useCallback, useEffect, useRef, useState } from "react";
import type { RunRecord } from "../automation/types";
import { MarkdownLine } from "../display/Markdown";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/Toasts";
import { DAY_NAMES, recurrenceLabel, timeLabel } from "./labels";
import { agoText, untilText } from "./relativeTime";
import type { ScheduleTarget } from "./ScheduleDialog";
import { planName, withDayList, type Schedule } from "./types";
import { justFinished, placeWeek, runDot, sameDay, upNext, weekButtonLabel, weekDays } from "./week";
import "../ui/forms.css";
import "./schedule.css";

const RECENT_RUNS = 8;

function EntryPopover({ schedule, onClose, onEdit, onRemove }: { schedule: Schedule; onClose(): void; onEdit(): void; onRemove(): void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLButtonElement>("button")?.focus();
  }, []);
  const name = planName(schedule.automation_name, schedule.automation_id);
  return (
    <div
      ref={box}
      className="calendar-popover"
      role="dialog"
      aria-label={name}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <strong>{name}</strong>
      <div className="calendar-popover__badges">
        <span className="badge badge--blue">{recurrenceLabel(schedule)}</span>
        <span className="badge badge--grey">{timeLabel(schedule.execution_hour, schedule.execution_minute)}</span>
      </div>
      {schedule.persistent_run_id !== null && (
        <div className="calendar-popover__continuation">
          <span>Continuation mode</span>
          {schedule.continuation_prompt && <q className="line-clamp">{schedule.continuation_prompt}</q>}
        </div>
      )}
      {schedule.next_run_at && <small>Next: {new Date(schedule.next_run_at).toLocaleString()}</small>}
      <div className="calendar-popover__buttons">
        <button type="button" className="button" onClick={onEdit}>
          Edit Schedule
        </button>
        <button type="button" className="button button--danger" onClick={onRemove}>
          Remove
        </button>
      </div>
    </div>
  );
}

// `onEditSchedule` opens the schedule dialog of a plan.
export function CalendarView({ onEditSchedule }: { onEditSchedule(target: ScheduleTarget): void }) {
  const toast = useToast();
  const [schedules, setSchedules] = useState<Schedule[]>([]);
  const [runs, setRuns] = useState<RunRecord[]>([]);
  const [offset, setOffset] = useState(0);
  const [openId, setOpenId] = useState<number | null>(null);
  const entries = useRef(new Map<number, HTMLButtonElement>());

  const loadSchedules = useCallback(async () => {
    try {
      const list = await invoke<Schedule[]>("get_all_schedules");
      if (Array.isArray(list)) setSchedules(list.map(withDayList));
    } catch (error) {
      console.error("Failed to load schedules:", error);
    }
  }, []);
  const loadRuns = useCallback(async () => {
    try {
      const list = await invoke<RunRecord[]>("get_automation_execution_history", { limit: RECENT_RUNS });
      if (Array.isArray(list)) setRuns(list);
    } catch (error) {
      console.error("Failed to load recent runs:", error);
    }
  }, []);
  useEffect(() => {
    void loadSchedules();
    void loadRuns();
  }, [loadSchedules, loadRuns]);
  useNativeEvent("schedule_changed", () => {
    void loadSchedules();
    void loadRuns();
  });
  useNativeEvent("automation_completion_message", () => void loadRuns());

  const closePopover = (id: number) => {
    setOpenId(null);
    entries.current.get(id)?.focus();
  };
  const remove = async (schedule: Schedule) => {
    setOpenId(null);
    try {
      await invoke("delete_schedule", { scheduleId: schedule.id });
      setSchedules((list) => list.filter((s) => s.id !== schedule.id));
      toast({ title: "Schedule removed", status: "success", duration: 2000 });
    } catch (error) {
      console.error("Failed to remove schedule:", error);
      toast({ title: "Failed to remove schedule", status: "error", duration: 3000 });
    }
  };

  const at = Date.now();
  const today = new Date(at);
  const days = weekDays(today, offset);
  const placed = placeWeek(schedules, days);
  const next = upNext(schedules);
  const finished = justFinished(runs);

  return (
    <div className="content-page calendar">
      <header className="calendar__header">
        <h2>Schedule</h2>
        <div className="calendar__nav">
          <button type="button" className="icon-button" aria-label="Previous week" title="Previous week" onClick={() => setOffset((o) => o - 1)}>
            <Icon name="chevronLeft" />
          </button>
          <button type="button" className="button" onClick={() => setOffset(0)}>
            {weekButtonLabel(days, offset)}
          </button>
          <button type="button" className="icon-button" aria-label="Next week" title="Next week" onClick={() => setOffset((o) => o + 1)}>
            <Icon name="chevronRight" />
          </button>
        </div>
      </header>
      {(next.length > 0 || finished.length > 0) && (
        <div className="calendar__boxes">
          <section className="calendar__box" aria-label="Up next">
            <h3>Up next</h3>
            {next.length === 0 ? (
              <p className="calendar__empty">Nothing scheduled.</p>
            ) : (
              <ul>
                {next.map((s) => (
                  <li key={s.id}>
                    <strong>{planName(s.automation_name, s.automation_id)}</strong>
                    <span>
                      {recurrenceLabel(s)} · {timeLabel(s.execution_hour, s.execution_minute)}
                    </span>
                    <small>{untilText(s.next_run_at, at)}</small>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <section className="calendar__box" aria-label="Just finished">
            <h3>Just finished</h3>
            {finished.length === 0 ? (
              <p className="calendar__empty">No recent runs.</p>
            ) : (
              <ul>
                {finished.map(({ run, automation_name }) => (
                  <li key={run.id}>
                    <span className={`calendar__dot calendar__dot--${runDot(run.status)}`} aria-label={run.status} />
                    <strong>{planName(automation_name, run.automation_id)}</strong>
                    <span>
                      <MarkdownLine text={run.completion_message ?? ""} />
                    </span>
                    <small>{agoText(run.completed_at as string, at)}</small>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      )}
      {schedules.length === 0 ? (
        <div className="calendar__none">
          <strong>No scheduled tasks</strong>
          <span>Schedule a task to see it appear here</span>
        </div>
      ) : (
        <div className="calendar__grid">
          {days.map((day, i) => (
            <section key={day.getTime()} className={`calendar__day ${sameDay(day, today) ? "calendar__day--today" : ""}`} aria-label={day.toDateString()}>
              <header className="calendar__day-head">
                <span>{DAY_NAMES[day.getDay()]}</span>
                <strong>{day.getDate()}</strong>
              </header>
              {placed[i].length === 0 ? (
                <p className="calendar__empty">No tasks</p>
              ) : (
                placed[i].map((s) => {
                  const key = s.id * 7 + i;
                  return (
                    <div key={s.id} className="calendar__entry-place">
                      <button
                        type="button"
                        ref={(el) => void (el ? entries.current.set(key, el) : entries.current.delete(key))}
                        className="calendar__entry"
                        aria-expanded={openId === key}
                        onClick={() => setOpenId(openId === key ? null : key)}
                      >
                        <span className="calendar__entry-name">{planName(s.automation_name, s.automation_id)}</span>
                        <span className="calendar__entry-time">
                          {timeLabel(s.execution_hour, s.execution_minute)}
                          {s.persistent_run_id !== null && (
                            <span className="calendar__mark" title="Continuation mode" aria-label="Continuation mode">
                              <Icon name="replay" size={12} />
                            </span>
                          )}
                        </span>
                      </button>
                      {openId === key && (
                        <EntryPopover
                          schedule={s}
                          onClose={() => closePopover(key)}
                          onEdit={() => {
                            setOpenId(null);
                            onEditSchedule({ automationId: s.automation_id, automationName: planName(s.automation_name, s.automation_id), runId: null });
                          }}
                          onRemove={() => void remove(s)}
                        />
                      )}
                    </div>
                  );
                })
              )}
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
