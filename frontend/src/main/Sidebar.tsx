import { useEffect, useRef, useState, type ReactNode } from "react";
import { useAutomationStore } from "../automation/AutomationStore";
import { RunHistoryList } from "../automation/RunHistoryList";
import { TaskPlanList } from "../automation/TaskPlanList";
import type { RunRecord } from "../automation/types";
import { useStopRun } from "../automation/useStopRun";
import { useRecording } from "../frame/RecordingProvider";
import { Icon, type IconName } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";

export type Panel = "history" | "tasks" | "skills" | "calendar";

interface Props {
  panel: Panel;
  setPanel(panel: Panel): void;
  clearAll(): void;
  // The run open in the chat, as stored now.
  selectedRun: RunRecord | null;
  openRun(record: RunRecord): void;
  selectPlan(id: number): void;
  scheduled: ReadonlySet<number>;
  // The "Record new task" button and the recording box.
  onRecordButton(): void;
  skillList: ReactNode;
  schedulePlan(plan: { id: number; name: string }): void;
  // The relay's state while remote access is allowed; null otherwise.
  remote: { online: boolean } | null;
  sharePlan(id: number): void;
  deletePlan(id: number): void;
}

function NavButton({ icon, label, active, collapsed, onClick }: { icon: IconName; label: string; active?: boolean; collapsed: boolean; onClick(): void }) {
  return (
    <button type="button" className={`nav-button ${active ? "nav-button--active" : ""}`} aria-pressed={active} aria-label={label} title={collapsed ? label : undefined} onClick={onClick}>
      <Icon name={icon} />
      {!collapsed && <span>{label}</span>}
    </button>
  );
}

export function Sidebar({ panel, setPanel, clearAll, selectedRun, openRun, selectPlan, scheduled, onRecordButton, skillList, schedulePlan, sharePlan, deletePlan, remote }: Props) {
  const [collapsed, setCollapsed] = useState(false);
  const [searching, setSearching] = useState(false);
  const [search, setSearch] = useState("");
  const [scheduledOnly, setScheduledOnly] = useState(false);
  const searchField = useRef<HTMLInputElement>(null);
  const { isPlaying } = useAutomationStore();
  const { stop, stopping } = useStopRun();
  const { isRecording } = useRecording();

  useEffect(() => {
    if (searching) searchField.current?.focus();
  }, [searching]);

  const closeSearch = () => {
    setSearch("");
    setSearching(false);
  };

  return (
    <nav className={`sidebar ${collapsed ? "sidebar--collapsed" : ""}`} aria-label="Sidebar">
      <div className="sidebar__top">
        <button
          type="button"
          className="icon-button sidebar__collapse"
          aria-label={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          title={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          onClick={() => setCollapsed((c) => !c)}
        >
          <Icon name={collapsed ? "chevronRight" : "chevronLeft"} />
        </button>
        {!collapsed && (
          <>
            <NavButton icon="home" label="Home" collapsed={collapsed} onClick={() => { clearAll(); setPanel("tasks"); }} />
            <NavButton icon="plus" label="New Task" collapsed={collapsed} onClick={() => { clearAll(); setPanel("history"); }} />
            <NavButton icon="list" label="Tasks" active={panel === "history"} collapsed={collapsed} onClick={() => setPanel("history")} />
            <NavButton icon="tasks" label="Task Plans" active={panel === "tasks"} collapsed={collapsed} onClick={() => setPanel("tasks")} />
            <NavButton icon="calendar" label="Calendar" active={panel === "calendar"} collapsed={collapsed} onClick={() => setPanel("calendar")} />
            <NavButton icon="skills" label="Skills" active={panel === "skills"} collapsed={collapsed} onClick={() => setPanel("skills")} />
            {panel === "history" &&
              (searching ? (
                <div className="sidebar__search">
                  <input ref={searchField} type="search" aria-label="Search tasks" placeholder="Search tasks..." value={search} onChange={(e) => setSearch(e.target.value)} onKeyDown={(e) => e.key === "Escape" && closeSearch()} />
                  <button type="button" className="icon-button" aria-label="Close search" title="Close search" onClick={closeSearch}>
                    <Icon name="close" size={16} />
                  </button>
                </div>
              ) : (
                <NavButton icon="search" label="Search" collapsed={collapsed} onClick={() => setSearching(true)} />
              ))}
          </>
        )}
      </div>
      {!collapsed && (
        <div className="sidebar__lists">
          {panel === "tasks" && (
            <>
              <div className="sidebar__heading-row">
                <h2 className="sidebar__heading">My Task Plans</h2>
                <button type="button" className="button" onClick={onRecordButton}>
                  <Icon name="record" size={16} /> Record new task
                </button>
              </div>
              <TaskPlanList onSelect={selectPlan} onSchedule={schedulePlan} onShare={sharePlan} onDelete={deletePlan} />
            </>
          )}
          {panel === "skills" && skillList}
          {panel === "history" && (
            <>
              <div className="sidebar__heading-row">
                <h2 className="sidebar__heading">My Tasks</h2>
                <button
                  type="button"
                  className={`icon-button ${scheduledOnly ? "icon-button--active" : ""}`}
                  aria-pressed={scheduledOnly}
                  aria-label={scheduledOnly ? "Show all tasks" : "Show scheduled only"}
                  title={scheduledOnly ? "Show all tasks" : "Show scheduled only"}
                  onClick={() => setScheduledOnly((s) => !s)}
                >
                  <Icon name="filter" size={16} />
                </button>
              </div>
              <RunHistoryList search={search} scheduledOnly={scheduledOnly} scheduled={scheduled} openRun={selectedRun} onOpen={openRun} />
            </>
          )}
        </div>
      )}
      <div className="sidebar__bottom">
        {remote && !collapsed && (
          <div className="sidebar__remote" role="status">
            <span>Remote Access</span>
            <span className={`sidebar__dot ${remote.online ? "sidebar__dot--online" : ""}`} aria-hidden="true" />
            <span className={remote.online ? "sidebar__remote-state--online" : "sidebar__remote-state"}>{remote.online ? "Online" : "Connecting..."}</span>
          </div>
        )}
        {isPlaying ? (
          <div className="sidebar__running" role="status">
            <Spinner />
            {!collapsed && <span className="sidebar__running-text">Task Running...</span>}
            <button type="button" className="icon-button icon-button--danger" aria-label="Stop task" title="Stop task" disabled={stopping} aria-busy={stopping} onClick={() => void stop()}>
              <Icon name="stop" size={16} />
            </button>
          </div>
        ) : (
          isRecording && (
            <button type="button" className="sidebar__recording" onClick={onRecordButton}>
              <Icon name="record" size={16} />
              {!collapsed && <span>Recording... Click to stop</span>}
            </button>
          )
        )}
      </div>
    </nav>
  );
}
