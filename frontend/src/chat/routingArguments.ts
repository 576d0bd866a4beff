import type { ChatMessage } from "./messages";

// What the prompt classifiers and the continuation are told about the chat
// so far (the list as it was before the new prompt).

const firstOfType = (messages: ChatMessage[], type: string) => messages.find((m) => m.type === type);
const lastOfType = (messages: ChatMessage[], type: string) => messages.findLast((m) => m.type === type);

export function chatHistory(messages: ChatMessage[]): string[] {
  return messages
    .filter((m) => m.type === "user_prompt" || m.type === "quick_reply")
    .slice(-10)
    .map((m) => `${m.role === "user" ? "User" : "Assistant"}: ${m.content}`);
}

export function recentSteps(messages: ChatMessage[]): string[] {
  return messages
    .filter((m) => m.type === "execution_step")
    .slice(-20)
    .map((m, index) => {
      const nextStep = m.metadata?.nextStep;
      return `Step ${index + 1}${m.content ? `: ${m.content}` : ""}${nextStep ? ` → ${nextStep}` : ""}`;
    });
}

const orNull = <T,>(list: T[]): T[] | null => (list.length ? list : null);

export function desktopClassifierArguments(prompt: string, before: ChatMessage[], now: number) {
  const completion = lastOfType(before, "completion");
  const elapsed = completion ? now - Date.parse(completion.timestamp) : 0;
  return {
    prompt,
    lastObjective: firstOfType(before, "user_prompt")?.content ?? null,
    lastCompletionMessage: completion?.content ?? null,
    timeSinceCompletionMs: elapsed > 0 ? elapsed : null,
    chatHistory: orNull(chatHistory(before)),
  };
}

export interface ContinuationContext {
  previousObjective: string;
  previousCompletionMessage: string;
  recentSteps: string[];
  chatHistory: string[];
}

export function continuationContext(before: ChatMessage[], planObjective: string | null): ContinuationContext {
  return {
    previousObjective: planObjective || (firstOfType(before, "user_prompt")?.content ?? ""),
    previousCompletionMessage: lastOfType(before, "completion")?.content ?? "",
    recentSteps: recentSteps(before),
    chatHistory: chatHistory(before),
  };
}

export function continuationClassifierArguments(prompt: string, context: ContinuationContext, isPlaying: boolean) {
  return {
    prompt,
    previousObjective: context.previousObjective,
    previousCompletionMessage: context.previousCompletionMessage || null,
    recentSteps: orNull(context.recentSteps),
    chatHistory: orNull(context.chatHistory),
    isPlaying,
  };
}

export function continueTaskArguments(
  prompt: string,
  context: ContinuationContext,
  automationId: number,
  executionRunId: number,
) {
  return {
    automationId,
    executionRunId,
    continuationPrompt: prompt,
    previousObjective: context.previousObjective,
    previousCompletionMessage: context.previousCompletionMessage,
    recentSteps: context.recentSteps,
  };
}

// The first five words, split at single spaces.
export function taskName(request: string): string {
  return request.split(" ").slice(0, 5).join(" ");
}

export function rolePrefix(role: { name: string; content: string } | null): string {
  return role ? `[Role: ${role.name}]\n${role.content}\n\n` : "";
}
