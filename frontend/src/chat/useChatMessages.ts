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

  // At a run's end its live step cards take the outcome the store holds for
  // each step (a denied or failed step fails, with its reason).
  const runEnded = (action: ChatAction) => {
    const ended = latest.current.announcedRun;
    send(action);
    if (!ended || !latest.current.messages.some((m) => m.metadata?.liveRun === ended.serial)) return;
    storedRunSteps(invoke, ended).then(
      (steps) => steps && send({ type: "settleSteps", serial: ended.serial, steps }),
      (error) => console.warn("Could not read the ended run's steps:", error),
    );
  };

  useNativeEvent<Payload>("automation_started", ({ payload }) => send({ type: "automation_started", payload }));
  useNativeEvent<Payload>("agent_phase_started", ({ payload }) =>
    send({ type: "agent_phase_started", payload, at: stamp(), playing: isPlaying }),
  );
  useNativeEvent<Payload>("automation_step", ({ payload }) =>
    send({ type: "automation_step", payload, at: stamp(), selectedAutomationId, playing: isPlaying }),
  );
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
