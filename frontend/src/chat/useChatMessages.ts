import { useCallback, useLayoutEffect, useReducer, useRef } from "react";
import { DELEGATION_EVENTS } from "../cloud/delegationMessages";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";
import { chatReducer, initialChatState, type ChatAction, type ChatState } from "./chatReducer";
import { stamp } from "./messages";
import { storedRunSteps } from "./storedRun";

type Payload = Record<string, unknown> | null;

// The chat list, fed by the native run events. Steps and phases are taken
// only while a run plays or after its announcement; their subscriptions stand
// from the start, so a step sent right after the run began is not missed.
// It also owns which run a prompt may continue: whatever way the selected plan
// changes, the run of another plan is forgotten.
export function useChatMessages(selectedAutomationId: number | null, isPlaying: boolean) {
  const [state, dispatch] = useReducer(chatReducer, initialChatState);
  // Flows read the list between renders; the ref follows every dispatch.
  const latest = useRef<ChatState>(state);
  latest.current = state;
  const send = useCallback((action: ChatAction) => {
    latest.current = chatReducer(latest.current, action);
    dispatch(action);
  }, []);

  const seenPlan = useRef(selectedAutomationId);
  useLayoutEffect(() => {
    if (seenPlan.current === selectedAutomationId) return;
    seenPlan.current = selectedAutomationId;
    send({ type: "planSelected", id: selectedAutomationId });
  }, [selectedAutomationId, send]);

  // A live step card takes the outcome the store holds for its step (a denied
  // or failed step fails, with its reason) as soon as the step has ended: when
  // the next step arrives, and at the run's end. Only the newest reading is
  // applied, so a slow one never undoes a later one.
  const readings = useRef(0);
  const settleEndedSteps = () => {
    const run = latest.current.announcedRun;
    const ended = (m: ChatState["messages"][number]) => m.metadata?.liveRun === run?.serial && m.metadata?.status !== "executing";
    if (!run || !latest.current.messages.some(ended)) return;
    const reading = ++readings.current;
    storedRunSteps(invoke, run).then(
      (steps) => steps && reading === readings.current && send({ type: "settleSteps", serial: run.serial, steps }),
      (error) => console.warn("Could not read the run's stored steps:", error),
    );
  };
  const runEnded = (action: ChatAction) => {
    send(action);
    settleEndedSteps();
  };

  useNativeEvent<Payload>("automation_started", ({ payload }) => send({ type: "automation_started", payload }));
  useNativeEvent<Payload>("playback_status", ({ payload }) => send({ type: "playback_status", payload }));
  useNativeEvent<Payload>("agent_phase_started", ({ payload }) =>
    send({ type: "agent_phase_started", payload, at: stamp(), playing: isPlaying }),
  );
  useNativeEvent<Payload>("automation_step", ({ payload }) => {
    send({ type: "automation_step", payload, at: stamp(), selectedAutomationId, playing: isPlaying });
    settleEndedSteps();
  });
  useNativeEvent<Payload>("terminal-process-started", ({ payload }) =>
    send({ type: "terminal-process-started", payload }),
  );
  useNativeEvent<Payload>("automation_completion_message", ({ payload }) =>
    send({ type: "automation_completion_message", payload, at: stamp() }),
  );
  useNativeEvent<Payload>("automation_stopped", ({ payload }) => runEnded({ type: "automation_stopped", payload, at: stamp() }));
  useNativeEvent("automation_failed", () => runEnded({ type: "automation_failed", at: stamp() }));
  useNativeEvent<Payload>("clarification_required", ({ payload }) =>
    send({ type: "clarification_required", payload, at: stamp() }),
  );
  useNativeEvent<Payload>("user_takeover_required", ({ payload }) =>
    send({ type: "user_takeover_required", payload, at: stamp() }),
  );
  for (const event of DELEGATION_EVENTS) {
    // The list is constant, so the hooks keep their order.
    useNativeEvent<Payload>(event, ({ payload }) => send({ type: "delegation", event, payload, at: stamp() }));
  }

  return { state, latest, send };
}
