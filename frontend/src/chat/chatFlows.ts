import type { RunRecord, TaskPlan } from "../automation/types";
import { errorText } from "../native/errorText";
import { runToContinue, type ChatAction, type ChatState } from "./chatReducer";
import { message, type ChatMessage, type MessageType, type Metadata, type Stamp } from "./messages";
import {
  continuationClassifierArguments,
  continuationContext,
  continueTaskArguments,
  desktopClassifierArguments,
  taskName,
} from "./routingArguments";
import { runMessages } from "./runMessages";

// What the chat's flows need from around them; the hook passes the real
// pieces, tests pass their own.
export interface ChatFlowDeps {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  dispatch(action: ChatAction): void;
  state(): ChatState;
  now(): number;
  at(): Stamp;
  setPlanning(on: boolean): void;
  selectedAutomationId(): number | null;
  isPlaying(): boolean;
  rolePrefix(): string;
  fetchAutomations(): Promise<void>;
  selectAutomation(id: number | null): void;
  playAutomation(id: number, additionalInstructions: string, agentMode: boolean): Promise<boolean>;
  clearSelectedRun(): void;
  later(run: () => void, ms: number): void;
}

interface Classification {
  classification?: string;
  reply?: string | null;
  clarification_question?: string | null;
}

interface CreationResult {
  success?: boolean;
  automation_id?: number | null;
  direct_response?: string | null;
  error?: string | null;
}

export function createChatFlows(deps: ChatFlowDeps) {
  const add = (type: MessageType, content: string, metadata?: Metadata) =>
    deps.dispatch({ type: "addMessage", message: message(deps.at(), type, content, metadata) });
  const removePlanning = () => deps.dispatch({ type: "removePlanningMessage" });

  async function createTask(request: string, agentMode: boolean, skipBubble: boolean, name?: string) {
    if (!skipBubble) add("user_prompt", request);
    add("planning", "Getting things ready...", { agentMode });
    deps.setPlanning(true);
    deps.clearSelectedRun();
    // A new task must not be taken for a follow-up of an older run.
    deps.dispatch({ type: "forgetRememberedRun" });
    const planName = name || taskName(request);
    try {
      const result: CreationResult = agentMode
        ? await deps
            .invoke<CreationResult>("create_agent_mode_automation", { objective: request, name: planName })
            .catch((error): CreationResult => ({ success: false, error: errorText(error, "Failed to create automation") }))
        : await deps
            .invoke<CreationResult>("generate_synthetic_automation", { prompt: request, name: planName })
            .catch((error): CreationResult => ({ success: false, error: errorText(error, "Failed to generate automation") }));
      if (!result?.success || result.automation_id == null) throw result?.error || "Failed to generate automation";
      const automationId = result.automation_id;
      void deps.fetchAutomations();
      removePlanning();
      if (result.direct_response) {
        add("completion", result.direct_response, { stepCount: 0 });
        return;
      }
      add("system", agentMode ? "Agent task created — starting execution..." : "Task created — starting execution...");
      deps.later(() => {
        deps.selectAutomation(automationId);
        deps.later(() => void deps.playAutomation(automationId, deps.rolePrefix(), agentMode), 500);
      }, 500);
    } catch (error) {
      removePlanning();
      add("error", errorText(error, "Could not create task from your request"));
    } finally {
      deps.setPlanning(false);
    }
  }

  async function newPrompt(text: string, agentMode: boolean, before: ChatMessage[]) {
    add("planning", "Thinking...");
    deps.setPlanning(true);
    let answer: Classification;
    try {
      answer = await deps.invoke<Classification>(
        "classify_desktop_prompt",
        desktopClassifierArguments(text, before, deps.now()),
      );
    } catch (error) {
      console.warn("Classification failed, falling back to direct generation:", error);
      removePlanning();
      deps.setPlanning(false);
      return createTask(text, agentMode, true);
    }
    removePlanning();
    deps.setPlanning(false);
    try {
      if (answer?.classification === "quick_reply") {
        add("quick_reply", answer.reply || "I can help with that! What desktop task would you like me to perform?");
      } else if (answer?.classification === "needs_clarification") {
        const question = answer.clarification_question || "Could you provide more details?";
        add("clarification_ask", question, {
          question,
          reasoning: "Pre-task clarification: the request is ambiguous",
          responded: false,
          preTaskClarification: true,
          originalPrompt: text,
          agentMode,
        });
      } else {
        await createTask(text, agentMode, true);
      }
    } catch (error) {
      removePlanning();
      deps.setPlanning(false);
      add("error", errorText(error, "Failed to handle request"));
    }
  }

  async function followUp(text: string, runId: number, planId: number, before: ChatMessage[]) {
    add("planning", "Thinking...");
    deps.setPlanning(true);
    const plan = await deps.invoke<TaskPlan>("get_automation_by_id", { automationId: planId }).catch(() => null);
    const context = continuationContext(before, plan?.objective ?? null);
    const answer = await deps
      .invoke<Classification>("classify_continuation_prompt", continuationClassifierArguments(text, context, deps.isPlaying()))
      .catch((error): Classification => {
        console.warn("Continuation classifier failed, defaulting to continuation:", error);
        return { classification: "continuation", reply: null };
      });
    removePlanning();
    if (answer?.classification === "quick_reply") {
      deps.setPlanning(false);
      const reply = answer.reply || "Got it.";
      add("quick_reply", reply);
      await deps
        .invoke("save_continuation_quick_reply", { executionRunId: runId, userPrompt: text, assistantReply: reply })
        .catch((error) => console.error("Failed to persist quick_reply exchange:", error));
      return;
    }
    add("planning", "Planning continuation...");
    try {
      await deps.invoke("continue_automation_task", continueTaskArguments(text, context, planId, runId));
      deps.setPlanning(false);
    } catch (error) {
      removePlanning();
      deps.setPlanning(false);
      // The run's closing events may have shown this failure already.
      if (deps.state().messages.at(-1)?.type !== "error") {
        add("error", errorText(error, "Failed to continue the task. Please try again."));
      }
    }
  }

  return {
    createTask,

    async sendPrompt(text: string, agentMode: boolean) {
      const state = deps.state();
      const before = state.messages;
      add("user_prompt", text);
      const run = runToContinue(state, deps.selectedAutomationId());
      if (run) return followUp(text, run.runId, run.planId, before);
      return newPrompt(text, agentMode, before);
    },

    async messageToAgent(text: string) {
      add("user_prompt", text);
      await deps
        .invoke("send_user_message", { message: text.trim() })
        .catch((error) => console.error("Failed to send message to agent:", error));
    },

    // False when the answer could not be delivered and should stay in the box.
    async answerClarification(ask: ChatMessage, answer: string): Promise<boolean> {
      const preTask = ask.metadata?.preTaskClarification === true;
      if (!preTask) {
        try {
          await deps.invoke("submit_clarification", { response: answer.trim() });
        } catch (error) {
          console.error("Failed to submit clarification:", error);
          return false;
        }
      }
      add("clarification_response", answer);
      deps.dispatch({ type: "updateLastMessageOfType", messageType: "clarification_ask", fields: { metadata: { responded: true } } });
      if (preTask) {
        const request = `${ask.metadata?.originalPrompt} (clarification: ${answer})`;
        await createTask(request, ask.metadata?.agentMode === true, true);
      }
      return true;
    },

    async completeTakeover() {
      try {
        await deps.invoke("complete_takeover", {});
        add("takeover_complete", "Manual action completed — agent resuming...");
        deps.dispatch({ type: "updateLastMessageOfType", messageType: "takeover_request", fields: { metadata: { completed: true } } });
      } catch (error) {
        console.error("Failed to complete takeover:", error);
      }
    },

    async openRun(record: RunRecord) {
      const plan = await deps
        .invoke<TaskPlan>("get_automation_by_id", { automationId: record.run.automation_id })
        .catch(() => null);
      deps.dispatch({
        type: "openRun",
        messages: runMessages(record, plan?.objective ?? "", deps.at),
        runId: record.run.id,
        automationId: record.run.automation_id,
      });
    },
  };
}

export type ChatFlows = ReturnType<typeof createChatFlows>;
