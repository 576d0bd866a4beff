import type { RunRecord } from "../automation/types";
import { message, type ChatMessage, type Stamp } from "./messages";
import { storedStepOutcome } from "./settledSteps";

// The chat list of a finished run opened from the history.
export function runMessages(record: RunRecord, objective: string, at: () => Stamp): ChatMessage[] {
  const { run, steps } = record;
  const list: ChatMessage[] = [];
  if (objective) list.push(message(at(), "user_prompt", objective));
  let actionSteps = 0;
  for (const step of steps) {
    if (step.step_type === "user_prompt" || step.step_type === "quick_reply") {
      list.push(message(at(), step.step_type, step.explanation ?? ""));
      continue;
    }
    actionSteps++;
    list.push(
      message(at(), "execution_step", step.explanation || step.next_step || "Executing...", {
        explanation: step.explanation,
        nextStep: step.next_step,
        ...storedStepOutcome(step),
      }),
    );
  }
  if (run.completion_message && run.status === "completed") {
    list.push(
      message(at(), "completion", run.completion_message, {
        stepCount: actionSteps,
        clipboardContent: run.clipboard,
      }),
    );
  }
  if (run.error_message) list.push(message(at(), "error", run.error_message));
  if (run.status === "stopped" && !run.completion_message) list.push(message(at(), "stopped", "Task stopped by user"));
  return list;
}
