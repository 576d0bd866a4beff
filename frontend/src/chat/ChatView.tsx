import { useEffect, useMemo, useRef, useState } from "react";
import { useAutomationStore } from "../automation/AutomationStore";
import type { RunRecord } from "../automation/types";
import { useStopRun } from "../automation/useStopRun";
import { ChatInput } from "../display/ChatInput";
import { MessageItem } from "../display/MessageItem";
import { RunHeader } from "../display/RunHeader";
import { StartScreen } from "../display/StartScreen";
import { invoke } from "../native/bridge";
import { createChatFlows } from "./chatFlows";
import { runToContinue } from "./chatReducer";
import { groupForDisplay } from "./grouping";
import { inputMode } from "./inputMode";
import { stamp } from "./messages";
import type { useChatMessages } from "./useChatMessages";

interface Props {
  chat: ReturnType<typeof useChatMessages>;
  // The run opened from the history, as it was when opened (its conversation
  // is loaded from that) and as it is stored now (its header shows that).
  selectedRun: RunRecord | null;
  currentRun: RunRecord | null;
  setSelectedRun(run: RunRecord | null): void;
  rolePrefix: string;
  onEditPlan?(planId: number): void;
  onSchedule?(record: RunRecord): void;
}

const FOLLOW_DISTANCE = 60;

export function ChatView({ chat, selectedRun, currentRun, setSelectedRun, rolePrefix, onEditPlan, onSchedule }: Props) {
  const store = useAutomationStore();
  const { stop, stopping } = useStopRun();
  const [planning, setPlanning] = useState(false);
  const [agentMode, setAgentMode] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  // Set by a send; the box takes focus again as soon as it can (the start
  // screen's box gives way to the chat's, and a planning box is disabled).
  const refocus = useRef(false);
  useEffect(() => {
    if (refocus.current && input.current && !input.current.disabled) {
      input.current.focus();
      refocus.current = false;
    }
  });

  // Flows outlive renders; they read the newest values through this ref.
  const live = useRef({ store, rolePrefix, setSelectedRun });
  live.current = { store, rolePrefix, setSelectedRun };
  const flows = useMemo(
    () =>
      createChatFlows({
        invoke,
        dispatch: chat.send,
        state: () => chat.latest.current,
        now: () => Date.now(),
        at: () => stamp(),
        setPlanning,
        selectedAutomationId: () => live.current.store.selectedAutomationId,
        isPlaying: () => live.current.store.isPlaying,
        rolePrefix: () => live.current.rolePrefix,
        fetchAutomations: () => live.current.store.fetchAutomations(),
        selectAutomation: (id) => live.current.store.selectAutomation(id),
        playAutomation: (id, instructions, agent) => live.current.store.playAutomation(id, instructions, agent),
        clearSelectedRun: () => live.current.setSelectedRun(null),
        later: (run, ms) => void setTimeout(run, ms),
      }),
    [chat.send, chat.latest],
  );

  useEffect(() => {
    if (selectedRun) void flows.openRun(selectedRun);
  }, [selectedRun, flows]);

  const { messages } = chat.state;
  const mode = inputMode(messages, planning, store.isPlaying);
  const items = useMemo(() => groupForDisplay(messages), [messages]);

  useEffect(() => {
    if (following && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [items, following]);

  const send = (text: string) => {
    if (mode === "executing") void flows.messageToAgent(text);
    else void flows.sendPrompt(text, mode === "idle" ? agentMode : false);
    setFollowing(true);
    refocus.current = true;
  };

  const box = (large: boolean) => (
    <ChatInput ref={input} mode={mode} continues={runToContinue(chat.state, store.selectedAutomationId) !== null} agentMode={agentMode} onAgentModeChange={setAgentMode} onSend={send} onStop={() => void stop()} stopping={stopping} large={large} />
  );

  if (messages.length === 0 && !selectedRun) {
    return <StartScreen input={box(true)} onPrompt={(prompt) => void flows.sendPrompt(prompt, agentMode)} />;
  }

  const runAgain = (record: RunRecord) => {
    const planId = record.run.automation_id;
    store.selectAutomation(planId);
    setSelectedRun(null);
    chat.send({ type: "clearMessages" });
    setTimeout(() => void store.playAutomation(planId, rolePrefix, false), 300);
  };

  return (
    <div className="chat-view">
      {currentRun && (
        <RunHeader
          record={currentRun}
          planName={store.automations.find((p) => p.id === currentRun.run.automation_id)?.name ?? null}
          onEdit={onEditPlan && (() => onEditPlan(currentRun.run.automation_id))}
          onSchedule={onSchedule && (() => onSchedule(currentRun))}
          onRunAgain={() => runAgain(currentRun)}
        />
      )}
      <div
        ref={list}
        className="chat-view__list"
        onScroll={(e) => {
          const el = e.currentTarget;
          setFollowing(el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_DISTANCE);
        }}
      >
        {items.map((item, i) => (
          <MessageItem key={item.kind === "steps" ? `steps-${item.messages[0].id}` : item.message.id} item={item} latest={i === items.length - 1} actions={flows} />
        ))}
      </div>
      {!following && (
        <button type="button" className="chat-view__to-bottom" onClick={() => setFollowing(true)}>
          Scroll to bottom
        </button>
      )}
      <div className="chat-view__input">{box(false)}</div>
    </div>
  );
}
