import { applyDelegationEvent, type DelegationEvent } from "../cloud/delegationMessages";
import type { ExecutionStep } from "../automation/types";
import { message, type ChatMessage, type Metadata, type MessageType, type Stamp } from "./messages";
import { settleStepCards } from "./settledSteps";

export interface ChatState {
  messages: ChatMessage[];
  currentRunId: number | null;
  currentAutomationId: number | null;
  // The plan the current run belongs to, when known.
  currentRunPlanId: number | null;
  stepCount: number;
  // The run id of the last "automation_started" seen; kept across clearing,
  // forgotten when a new task is created or another plan is selected.
  rememberedRunId: number | null;
  rememberedRunPlanId: number | null;
  // The last run announced, numbered in the order seen; its step cards carry
  // the number, so that they can take the stored outcome when it ends.
  announcedRun: AnnouncedRun | null;
  // A run was announced and has not ended: its steps and phases are shown even
  // before the play command's answer has turned the playing flag on.
  runAnnounced: boolean;
  // The current run already has its "Task stopped" pill (a stop is announced
  // from several places).
  stopShown: boolean;
  // The last message before the current run began (null: the whole list is
  // the run's), so that an earlier run's end does not count as this one's.
  runAfter: string | null;
  // The failed playback status of the current run: its error, as the native
  // side words it.
  failure: string | null;
}

export interface AnnouncedRun {
  serial: number;
  runId: number | null;
  planId: number | null;
}

export const initialChatState: ChatState = {
  messages: [],
  currentRunId: null,
  currentAutomationId: null,
  currentRunPlanId: null,
  stepCount: 0,
  rememberedRunId: null,
  rememberedRunPlanId: null,
  announcedRun: null,
  runAnnounced: false,
  stopShown: false,
  runAfter: null,
  failure: null,
};

type Payload = Record<string, unknown> | null | undefined;

export type ChatAction =
  | { type: "addMessage"; message: ChatMessage }
  | { type: "setMessages"; messages: ChatMessage[] }
  | { type: "updateMessage"; id: string; fields: Partial<ChatMessage> }
  | { type: "updateLastMessageOfType"; messageType: MessageType; fields: Partial<ChatMessage> }
  | { type: "clearMessages" }
  | { type: "removePlanningMessage" }
  | { type: "setCurrentRunId"; id: number | null }
  | { type: "setCurrentAutomationId"; id: number | null }
  | { type: "forgetRememberedRun" }
  // The selected task plan changed (to none, too).
  | { type: "planSelected"; id: number | null }
  // The stored steps of an announced run that has ended.
  | { type: "settleSteps"; serial: number; steps: ExecutionStep[] }
  | { type: "openRun"; messages: ChatMessage[]; runId: number; automationId: number }
  | { type: "automation_started"; payload: Payload }
  | { type: "playback_status"; payload: Payload }
  | { type: "agent_phase_started"; payload: Payload; at: Stamp; playing: boolean }
  | { type: "automation_step"; payload: Payload; at: Stamp; selectedAutomationId: number | null; playing: boolean }
  | { type: "terminal-process-started"; payload: Payload }
  | { type: "automation_completion_message"; payload: Payload; at: Stamp }
  | { type: "automation_stopped"; payload: Payload; at: Stamp }
  | { type: "automation_failed"; at: Stamp }
  | { type: "clarification_required"; payload: Payload; at: Stamp }
  | { type: "user_takeover_required"; payload: Payload; at: Stamp }
  | { type: "delegation"; event: DelegationEvent; payload: Payload; at: Stamp };

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

// How the native side words the end of a play or continuation run that failed.
const FAILED_STATUS = /^(Automation|Continuation) failed: /;

// The play run's own stop before its failure is the one sent as an empty
// object; the stop command, the stop listener and the run's own end send
// null or a filled one.
const isFailureStop = (payload: Payload) => !!payload && Object.keys(payload).length === 0;

const ENDS_RUN = new Set<MessageType>(["completion", "stopped", "error"]);
const id = (value: unknown): number | null => (typeof value === "number" ? value : null);

function merge(target: ChatMessage, fields: Partial<ChatMessage>): ChatMessage {
  const metadata = fields.metadata ? { ...target.metadata, ...fields.metadata } : target.metadata;
  return { ...target, ...fields, ...(metadata ? { metadata } : {}) };
}

function lastIndex(messages: ChatMessage[], matches: (m: ChatMessage) => boolean): number {
  for (let i = messages.length - 1; i >= 0; i--) if (matches(messages[i])) return i;
  return -1;
}

function updateAt(messages: ChatMessage[], index: number, fields: Partial<ChatMessage>): ChatMessage[] {
  if (index < 0) return messages;
  const next = [...messages];
  next[index] = merge(messages[index], fields);
  return next;
}

const isExecutingStep = (m: ChatMessage) => m.type === "execution_step" && m.metadata?.status === "executing";

function updateExecutingStep(messages: ChatMessage[], metadata: Metadata): ChatMessage[] {
  return updateAt(messages, lastIndex(messages, isExecutingStep), { metadata });
}

const completeExecutingStep = (messages: ChatMessage[]) => updateExecutingStep(messages, { status: "completed" });

// Where the current run's messages start in the list.
function runStart(messages: ChatMessage[], after: string | null): number {
  return after === null ? 0 : messages.findIndex((m) => m.id === after) + 1;
}

// A run begins after the last message that stays (the planning card goes
// with the run's first event). A follow-up stopped while it is planned is
// announced by nothing else, so its stop gets a pill of its own here too.
function beginRun(state: ChatState): ChatState {
  const before = state.messages.findLast((m) => m.type !== "planning");
  return { ...state, runAfter: before?.id ?? null, failure: null, stopShown: false };
}

function withoutPlanning(messages: ChatMessage[]): ChatMessage[] {
  const index = lastIndex(messages, (m) => m.type === "planning");
  return index < 0 ? messages : [...messages.slice(0, index), ...messages.slice(index + 1)];
}

// A run of another plan (or of an unknown one) is never continued under the
// selected plan: the chat forgets it, and keeps its messages.
function forgetRunsOfOtherPlans(state: ChatState, planId: number): ChatState {
  const keepCurrent = state.currentRunId !== null && state.currentRunPlanId === planId;
  const keepRemembered = state.rememberedRunId !== null && state.rememberedRunPlanId === planId;
  return {
    ...state,
    currentRunId: keepCurrent ? state.currentRunId : null,
    currentRunPlanId: keepCurrent ? state.currentRunPlanId : null,
    currentAutomationId: keepCurrent || state.currentAutomationId === planId ? state.currentAutomationId : null,
    rememberedRunId: keepRemembered ? state.rememberedRunId : null,
    rememberedRunPlanId: keepRemembered ? state.rememberedRunPlanId : null,
  };
}

// The run a prompt continues and the plan it runs under, or null for a new
// prompt. A run known to belong to another plan is never continued: it may
// have been announced while another plan stayed selected.
export function runToContinue(state: ChatState, selectedPlanId: number | null): { runId: number; planId: number } | null {
  const runId = state.currentRunId ?? state.rememberedRunId;
  const planId = selectedPlanId ?? state.currentAutomationId;
  if (runId === null || planId === null) return null;
  const runPlan = state.currentRunId !== null ? state.currentRunPlanId : state.rememberedRunPlanId;
  return runPlan === null || runPlan === planId ? { runId, planId } : null;
}

export function chatReducer(state: ChatState, action: ChatAction): ChatState {
  const { messages } = state;
  switch (action.type) {
    case "addMessage":
      return { ...state, messages: [...messages, action.message] };
    case "setMessages":
      return { ...state, messages: action.messages };
    case "updateMessage":
      return { ...state, messages: updateAt(messages, messages.findIndex((m) => m.id === action.id), action.fields) };
    case "updateLastMessageOfType":
      return {
        ...state,
        messages: updateAt(messages, lastIndex(messages, (m) => m.type === action.messageType), action.fields),
      };
    case "clearMessages":
      return {
        ...initialChatState,
        rememberedRunId: state.rememberedRunId,
        rememberedRunPlanId: state.rememberedRunPlanId,
        announcedRun: state.announcedRun,
        runAnnounced: state.runAnnounced,
      };
    case "removePlanningMessage":
      return { ...state, messages: withoutPlanning(messages) };
    case "setCurrentRunId":
      return { ...state, currentRunId: action.id };
    case "setCurrentAutomationId":
      return { ...state, currentAutomationId: action.id };
    case "forgetRememberedRun":
      return { ...state, rememberedRunId: null, rememberedRunPlanId: null };
    case "planSelected":
      return action.id === null ? state : forgetRunsOfOtherPlans(state, action.id);
    case "settleSteps":
      return { ...state, messages: settleStepCards(messages, action.serial, action.steps) };
    case "openRun":
      return {
        ...state,
        messages: action.messages,
        currentRunId: action.runId,
        currentAutomationId: action.automationId,
        currentRunPlanId: action.automationId,
      };
    case "automation_started": {
      const runId = id(action.payload?.execution_run_id);
      const automationId = id(action.payload?.automation_id);
      // The native announcements name the plan as "automationId".
      const planId = automationId ?? id(action.payload?.automationId);
      return {
        ...beginRun(state),
        currentRunId: runId ?? state.currentRunId,
        currentAutomationId: automationId ?? state.currentAutomationId,
        currentRunPlanId: runId !== null ? planId : state.currentRunPlanId,
        rememberedRunId: runId ?? state.rememberedRunId,
        rememberedRunPlanId: runId !== null ? planId : state.rememberedRunPlanId,
        announcedRun: { serial: (state.announcedRun?.serial ?? 0) + 1, runId, planId },
        runAnnounced: true,
      };
    }
    case "playback_status": {
      if (action.payload?.isPlaying === true) return beginRun(state);
      const status = text(action.payload?.statusMessage);
      return status && FAILED_STATUS.test(status) ? { ...state, failure: status } : state;
    }
    case "agent_phase_started": {
      if (!action.playing && !state.runAnnounced) return state;
      const p = action.payload ?? {};
      const phase = message(action.at, "phase_plan", `Phase ${p.phaseNumber}: ${p.phaseName}`, {
        phaseName: p.phaseName,
        phaseNumber: p.phaseNumber,
        goal: p.goal,
        steps: Array.isArray(p.steps) ? p.steps : [],
        nextPhaseHint: p.nextPhaseHint,
      });
      return { ...state, messages: [...withoutPlanning(messages), phase] };
    }
    case "automation_step": {
      if (!action.playing && !state.runAnnounced) return state;
      const p = action.payload ?? {};
      const stepPlan = id(p.automationId);
      if (action.selectedAutomationId !== null && stepPlan !== action.selectedAutomationId) return state;
      const explanation = text(p.explanation);
      const step = message(action.at, "execution_step", explanation || "Executing...", {
        explanation,
        nextStep: text(p.nextStep),
        status: text(p.status) || "executing",
        error: text(p.error),
        liveRun: state.runAnnounced ? (state.announcedRun?.serial ?? null) : null,
      });
      return {
        ...state,
        messages: [...completeExecutingStep(withoutPlanning(messages)), step],
        stepCount: state.stepCount + 1,
      };
    }
    case "terminal-process-started":
      return {
        ...state,
        messages: updateExecutingStep(messages, {
          terminalProcessId: action.payload?.process_id ?? null,
          terminalCommand: text(action.payload?.command),
        }),
      };
    case "automation_completion_message": {
      const completion = message(action.at, "completion", text(action.payload?.message) ?? "", {
        stepCount: state.stepCount,
      });
      return { ...state, messages: [...completeExecutingStep(messages), completion], runAnnounced: false };
    }
    case "automation_stopped": {
      // Nothing is planned for a stopped run any more.
      let next = completeExecutingStep(withoutPlanning(messages));
      const clipboard = text(action.payload?.clipboard);
      const completionAt = lastIndex(next, (m) => m.type === "completion");
      const ownCompletion = completionAt >= runStart(next, state.runAfter);
      if (clipboard && ownCompletion) next = updateAt(next, completionAt, { metadata: { clipboardContent: clipboard } });
      const pill = !ownCompletion && !state.stopShown;
      if (pill) {
        const stopped = message(action.at, "stopped", "Task stopped", isFailureStop(action.payload) ? { failureStop: true } : undefined);
        next = [...next, stopped];
      }
      return { ...state, messages: next, runAnnounced: false, stopShown: state.stopShown || pill };
    }
    case "automation_failed": {
      let next = completeExecutingStep(withoutPlanning(messages));
      const from = runStart(next, state.runAfter);
      const failed = message(action.at, "error", state.failure ?? "Automation failed");
      // The pill of the failing run's own stop gives way to its failure; a
      // stop by the user stays what it was.
      const pillAt = lastIndex(next, (m) => m.type === "stopped");
      if (pillAt >= from && next[pillAt].metadata?.failureStop) {
        next = [...next.slice(0, pillAt), failed, ...next.slice(pillAt + 1)];
      } else if (!next.slice(from).some((m) => ENDS_RUN.has(m.type))) {
        next = [...next, failed];
      }
      return { ...state, messages: next, runAnnounced: false };
    }
    case "clarification_required": {
      const question = text(action.payload?.question) || "Please provide clarification";
      const ask = message(action.at, "clarification_ask", question, {
        question,
        reasoning: text(action.payload?.reasoning) || "",
        responded: false,
      });
      return { ...state, messages: [...messages, ask] };
    }
    case "user_takeover_required": {
      const instructions = text(action.payload?.instructions) || "Please complete the required action";
      const takeover = message(action.at, "takeover_request", instructions, {
        instructions,
        reasoning: text(action.payload?.reasoning) || "",
        completed: false,
      });
      return { ...state, messages: [...messages, takeover] };
    }
    case "delegation":
      return { ...state, messages: applyDelegationEvent(messages, action.event, action.payload, action.at) };
  }
}
