import { useCallback, useMemo, useRef, useState } from "react";
import { useAutomationStore } from "../automation/AutomationStore";
import { ScriptEditor } from "../automation/ScriptEditor";
import type { RunRecord } from "../automation/types";
import { useCurrentRun } from "../automation/useCurrentRun";
import { ChatView } from "../chat/ChatView";
import { DiscoverPage } from "../community/DiscoverPage";
import { ShareTaskDialog } from "../community/ShareTaskDialog";
import { rolePrefix } from "../chat/routingArguments";
import { useChatMessages } from "../chat/useChatMessages";
import { useRecording } from "../frame/RecordingProvider";
import { useSettings } from "../frame/SettingsProvider";
import { useAuth } from "../frame/useAuth";
import { NewRecordingDialog } from "../recording/NewRecordingDialog";
import { useRemoteRelay } from "../relay/useRemoteRelay";
import { RecordingProgress } from "../recording/RecordingProgress";
import { createRecordingFlow } from "../recording/taskRecording";
import { CalendarView } from "../schedule/CalendarView";
import { ScheduleDialog, type ScheduleTarget } from "../schedule/ScheduleDialog";
import { AccessibilityGuard } from "../status/AccessibilityGuard";
import { UpdateNotice } from "../status/UpdateNotice";
import { WorkingIndicator } from "../status/WorkingIndicator";
import { SettingsModal } from "../settings/SettingsModal";
import { SkillEditor } from "../skills/SkillEditor";
import { SkillList } from "../skills/SkillList";
import { useSkillEditing } from "../skills/useSkillEditing";
import { TerminalApprovalDialog } from "../terminal/TerminalApprovalDialog";
import { useProcessStreamCollection } from "../terminal/useProcessStreams";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/Toasts";
import { Sidebar, type Panel } from "./Sidebar";
import { RolePicker } from "./RolePicker";
import { UserMenu } from "./UserMenu";
import { useRoles } from "./useRoles";
import { useRemoteApproval } from "./useRemoteApproval";
import { useScheduledPlans } from "./useScheduledPlans";

// The frame of the signed-in user: sidebar, header and the content area.
export function MainScreen() {
  const store = useAutomationStore();
  const chat = useChatMessages(store.selectedAutomationId, store.isPlaying);
  const [panel, setPanel] = useState<Panel>("history");
  const [selectedRun, setSelectedRun] = useState<RunRecord | null>(null);
  const currentRun = useCurrentRun(selectedRun);
  const [scheduleTarget, setScheduleTarget] = useState<ScheduleTarget | null>(null);
  const [recordingDialog, setRecordingDialog] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [remoteApproved, setRemoteApproved] = useRemoteApproval();
  const relay = useRemoteRelay(remoteApproved);
  const { localInstall } = useAuth();
  const roles = useRoles();
  const scheduled = useScheduledPlans();
  const recordingFlow = useRecordingFlow(() => setSettingsOpen(true));
  const skills = useSkillEditing();
  const [discovering, setDiscovering] = useState(false);
  const [sharingPlan, setSharingPlan] = useState<number | null>(null);
  const stopSharing = useCallback(() => setSharingPlan(null), []);
  useProcessStreamCollection();

  const clearAll = () => {
    skills.close();
    setDiscovering(false);
    setSelectedRun(null);
    store.createNewAutomation();
    chat.send({ type: "clearMessages" });
  };
  const choosePanel = (next: Panel) => {
    setDiscovering(false);
    if (next === "calendar") {
      setSelectedRun(null);
      store.createNewAutomation();
    }
    setPanel(next);
  };
  const openRun = useCallback(
    (record: RunRecord) => {
      setDiscovering(false);
      store.createNewAutomation();
      setSelectedRun(record);
    },
    [store],
  );
  const clearMessages = useCallback(() => chat.send({ type: "clearMessages" }), [chat.send]);
  const selectPlan = useCallback(
    (id: number) => {
      setDiscovering(false);
      // The conversation of a run opened from the history goes with its
      // header, so that it is never shown under another plan.
      if (selectedRun) clearMessages();
      setSelectedRun(null);
      store.selectAutomation(id);
    },
    [store, selectedRun, clearMessages],
  );
  // Deleting the plan of the finished run on screen closes that run, which
  // could no longer be run, edited or scheduled.
  const deletePlan = async (id: number) => {
    const shownRunPlan = selectedRun ? selectedRun.run.automation_id : store.isPlaying ? null : chat.latest.current.currentRunPlanId;
    if (!(await store.deleteAutomation(id)) || shownRunPlan !== id) return;
    setSelectedRun(null);
    store.createNewAutomation();
    clearMessages();
  };
  const editPlan = (id: number) => {
    setDiscovering(false);
    store.selectAutomation(id);
    store.setIsEditing(true);
  };
  const scheduleRun = (record: RunRecord) => {
    const name = store.automations.find((p) => p.id === record.run.automation_id)?.name || record.automation_name || "Task Details";
    setScheduleTarget({ automationId: record.run.automation_id, automationName: name, runId: record.run.id });
  };
  const showHome = store.selectedAutomationId !== null || selectedRun !== null || chat.state.messages.length > 0;
  const editedScript = store.isEditing ? store.automationScript : null;

  return (
    <div className="main-screen">
      <Sidebar
        panel={panel}
        setPanel={choosePanel}
        clearAll={clearAll}
        selectedRun={currentRun}
        openRun={openRun}
        selectPlan={selectPlan}
        scheduled={scheduled}
        onRecordButton={() => (store.isRecording ? void recordingFlow.stop() : setRecordingDialog(true))}
        schedulePlan={(plan) => setScheduleTarget({ automationId: plan.id, automationName: plan.name, runId: null })}
        sharePlan={setSharingPlan}
        deletePlan={(id) => void deletePlan(id)}
        remote={remoteApproved && !localInstall && relay !== "unconfigured" ? { online: relay === "online" } : null}
        skillList={<SkillList openSkillId={skills.editing?.id ?? null} onOpen={(skill) => { setDiscovering(false); skills.open(skill); }} onNew={(kind) => { setDiscovering(false); skills.openNew(kind); }} />}
      />
      <header className="main-header">
        <WorkingIndicator />
        <div className="main-header__actions">
          {showHome && (
            <button type="button" className="icon-button" aria-label="Home" title="Home" onClick={clearAll}>
              <Icon name="home" />
            </button>
          )}
          <button type="button" className="icon-button" aria-label="Discover Tasks" title="Discover Tasks" aria-pressed={discovering} onClick={() => setDiscovering(true)}>
            <Icon name="globe" />
          </button>
          <RolePicker {...roles} />
          <UserMenu onSettings={() => setSettingsOpen(true)} />
        </div>
      </header>
      <main className="main-content">
        <AccessibilityGuard modal />
        {discovering ? (
          <DiscoverPage onBack={() => setDiscovering(false)} />
        ) : panel === "calendar" ? (
          <CalendarView onEditSchedule={setScheduleTarget} />
        ) : editedScript ? (
          <div className="content-page">
            <h2>{editedScript.name}</h2>
            <ScriptEditor key={editedScript.id} script={editedScript} />
          </div>
        ) : skills.editing ? (
          <SkillEditor skill={skills.editing} onSave={skills.save} onCancel={skills.close} />
        ) : (
          <ChatView chat={chat} selectedRun={selectedRun} currentRun={currentRun} setSelectedRun={setSelectedRun} rolePrefix={rolePrefix(roles.selected)} onEditPlan={editPlan} onSchedule={scheduleRun} />
        )}
      </main>
      {scheduleTarget && <ScheduleDialog target={scheduleTarget} onClose={() => setScheduleTarget(null)} />}
      {recordingDialog && (
        <NewRecordingDialog
          onClose={() => setRecordingDialog(false)}
          onStart={(name, objective) => {
            setRecordingDialog(false);
            void recordingFlow.start(name, objective);
          }}
        />
      )}
      <RecordingProgress />
      {settingsOpen && <SettingsModal onClose={() => setSettingsOpen(false)} remote={{ approved: remoteApproved, setApproved: setRemoteApproved, relay }} />}
      <UpdateNotice />
      {sharingPlan !== null && <ShareTaskDialog planId={sharingPlan} onClose={stopSharing} />}
      <TerminalApprovalDialog />
    </div>
  );
}

// The recording flow, made once and reading the newest stores when it runs.
function useRecordingFlow(openSettings: () => void) {
  const store = useAutomationStore();
  const { settings } = useSettings();
  const { toggleRecording } = useRecording();
  const toast = useToast();
  const live = useRef({ store, settings, toggleRecording, toast, openSettings });
  live.current = { store, settings, toggleRecording, toast, openSettings };
  return useMemo(
    () =>
      createRecordingFlow({
        settings: () => live.current.settings,
        startRecording: (objective, name) => live.current.store.startRecording(objective, name),
        stopRecording: () => live.current.store.stopRecording(),
        recordingFailed: () => live.current.store.recordingFailure() !== null,
        toggleRecording: (on) => live.current.toggleRecording(on),
        openSettings: () => live.current.openSettings(),
        toast: (t) => live.current.toast(t),
      }),
    [],
  );
}
