import type { ExecutionStep } from "../automation/types";
import type { ChatMessage, Metadata } from "./messages";

// How a stored step shows on its card: the history view and a live run that
// has ended show the same outcome and reason.
export function storedStepOutcome(step: ExecutionStep): Metadata {
  const failed = step.status === "error" || step.status === "failed";
  return { status: failed ? "error" : "completed", error: step.error_message };
}

// The steps a live run shows a card for, as the run stored them.
const isActionStep = (step: ExecutionStep) => step.step_type === "action";
const explanationOf = (value: unknown) => (typeof value === "string" ? value : "");

// Gives the live cards of one announced run the outcome their stored steps
// ended with. The step events carry no step id, so cards and stored steps are
// paired from the end by their explanation; a card without a stored step (a
// notice sent as a step) keeps what it shows, and so does the step still
// executing, whose row holds no outcome yet.
export function settleStepCards(messages: ChatMessage[], serial: number, steps: ExecutionStep[]): ChatMessage[] {
  const stored = steps.filter(isActionStep);
  let next = messages;
  let from = stored.length - 1;
  for (let i = messages.length - 1; i >= 0 && from >= 0; i--) {
    const card = messages[i];
    if (card.type !== "execution_step" || card.metadata?.liveRun !== serial) continue;
    const explanation = explanationOf(card.metadata.explanation);
    let match = from;
    while (match >= 0 && explanationOf(stored[match].explanation) !== explanation) match--;
    if (match < 0) continue;
    from = match - 1;
    if (card.metadata.status === "executing") continue;
    if (next === messages) next = [...messages];
    next[i] = { ...card, metadata: { ...card.metadata, ...storedStepOutcome(stored[match]) } };
  }
  return next;
}
