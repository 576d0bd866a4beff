import { useCallback, useState } from "react";
import { useAutomationStore } from "../automation/AutomationStore";
import type { RunRecord } from "../automation/types";
import { ChatView } from "../chat/ChatView";
import { DiscoverPage } from "../community/DiscoverPage";
import { ShareTaskDialog } from "../community/ShareTaskDialog";
import { rolePrefix } from "../chat/routingArguments";
import { useChatMessages } from "../chat/useChatMessages";
import { SkillEditor } from "../skills/SkillEditor";
import { SkillList } from "../skills/SkillList";
import { useSkillEditing } from "../skills/useSkillEditing";
import { TerminalApprovalDialog } from "../terminal/TerminalApprovalDialog";
import { Icon } from "../ui/Icon";
import { Sidebar, type Panel } from "./Sidebar";
import { UserMenu } from "./UserMenu";
import { useScheduledPlans } from "./useScheduledPlans";

// The frame of the signed-in user: sidebar, header and the content area.
// The role picker, settings, skills, calendar and recording screens mount
// here as they are built; until then their places stay empty.
export function MainScreen() {
  const store = useAutomationStore();
  const chat = useChatMessages(store.selectedAutomationId, store.isPlaying);
  const [panel, setPanel] = useState<Panel>("history");
  const [selectedRun, setSelectedRun] = useState<RunRecord | null>(null);
  const scheduled = useScheduledPlans();
  const skills = useSkillEditing();
  const [discovering, setDiscovering] = useState(false);
  const [sharingPlan, setSharingPlan] = useState<number | null>(null);
  const stopSharing = useCallback(() => setSharingPlan(null), []);

  const clearAll = () => {
    skills.close();
    setDiscovering(false);
    setSelectedRun(null);
    store.createNewAutomation();
    chat.send({ type: "clearMessages" });
  };
  const openRun = useCallback(
    (record: RunRecord) => {
      store.createNewAutomation();
      setSelectedRun(record);
    },
    [store],
  );
  const selectPlan = useCallback(
    (id: number) => {
      setSelectedRun(null);
      store.selectAutomation(id);
    },
    [store],
  );
  const showHome = store.selectedAutomationId !== null || selectedRun !== null || chat.state.messages.length > 0;

  return (
    <div className="main-screen">
      <Sidebar
        panel={panel}
        setPanel={setPanel}
        clearAll={clearAll}
        selectedRun={selectedRun}
        openRun={openRun}
        selectPlan={selectPlan}
        scheduled={scheduled}
        sharePlan={setSharingPlan}
        skillList={<SkillList openSkillId={skills.editing?.id ?? null} onOpen={skills.open} onNew={skills.openNew} />}
      />
      <header className="main-header">
        <div className="main-header__actions">
          {showHome && (
            <button type="button" className="icon-button" aria-label="Home" title="Home" onClick={clearAll}>
              <Icon name="home" />
            </button>
          )}
          <button type="button" className="icon-button" aria-label="Discover Tasks" title="Discover Tasks" aria-pressed={discovering} onClick={() => setDiscovering(true)}>
            <Icon name="globe" />
          </button>
          <UserMenu />
        </div>
      </header>
      <main className="main-content">
        {skills.editing ? (
          <SkillEditor skill={skills.editing} onSave={skills.save} onCancel={skills.close} />
        ) : discovering ? (
          <DiscoverPage onBack={() => setDiscovering(false)} />
        ) : (
          <ChatView chat={chat} selectedRun={selectedRun} setSelectedRun={setSelectedRun} rolePrefix={rolePrefix(null)} />
        )}
      </main>
      {sharingPlan !== null && <ShareTaskDialog planId={sharingPlan} onClose={stopSharing} />}
      <TerminalApprovalDialog />
    </div>
  );
}
