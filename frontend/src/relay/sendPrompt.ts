import { invoke } from "../native/bridge";
import { afterContinuation, afterNewTask, type LastTask } from "./lastTask";
import { firstChars, textOf, type CommandScope } from "./commandScope";
import type { Row } from "./relayDb";

const CONTINUE_WINDOW_MS = 300_000;

export interface Classification {
  classification: string;
  reply: string | null;
  clarification_question: string | null;
  confidence?: number;
}

// Used when the native classifier cannot answer: greetings get a quick
// reply, a follow-up word soon after a task continues it, the rest is new.
export function fallbackClassification(prompt: string, task: LastTask, now: number): Classification {
  const text = prompt.trim().toLowerCase();
  if (/^(hi|hello|hey|thanks|ok)\b/.test(text) && text.length < 30) {
    return { classification: "quick_reply", reply: "I can help with that! What desktop task would you like me to perform?", clarification_question: null };
  }
  const recent = task.automationId !== null && now - task.completedAt < CONTINUE_WINDOW_MS;
  if (recent && /^(now|then|next|also|and)\b/.test(text)) {
    return { classification: "continue_task", reply: null, clarification_question: null };
  }
  return { classification: "new_task", reply: null, clarification_question: null };
}

async function classify(prompt: string, scope: CommandScope): Promise<Classification> {
  const { task } = scope;
  try {
    const answer = await invoke<Classification>("classify_desktop_prompt", {
      prompt,
      lastObjective: task.objective,
      lastCompletionMessage: task.completionMessage,
      timeSinceCompletionMs: task.automationId !== null ? scope.now() - task.completedAt : null,
    });
    return {
      classification: answer.classification,
      reply: answer.reply ?? null,
      clarification_question: answer.clarification_question ?? null,
      confidence: answer.confidence,
    };
  } catch (error) {
    console.warn("[RemoteBridge] Classification failed, using fallback:", error);
    return fallbackClassification(prompt, task, scope.now());
  }
}

// The web user answered a clarification question: the original request runs
// with the question and the answer spelled out.
async function runClarified(scope: CommandScope, context: Row): Promise<Row> {
  const original = textOf(context, "original_prompt");
  const question = textOf(context, "clarification_question");
  const answer = textOf(context, "clarification_answer");
  const composed = [
    `Original request: ${original}`,
    "",
    `Clarification Q: ${question}`,
    `User's answer: ${answer}`,
    "",
    "Please execute the task based on the original request and the clarification provided.",
  ].join("\n");
  scope.announce("prompt_classified", { classification: "new_task", clarification_context: context, prompt: composed });
  scope.announce("task_started", { task_description: original, message: "Starting task with clarification..." });
  scope.toast({ title: "Task starting with clarification", description: firstChars(original, 100), status: "info", duration: 4000 });
  const result = await invoke("execute_remote_task", {
    taskDescription: composed,
    automationId: null,
    clarificationContext: { originalPrompt: original, clarificationQuestion: question, clarificationAnswer: answer },
  });
  afterNewTask(scope.task, result, null, original, scope.now());
  scope.announce("task_completed", { message: "Task completed" });
  scope.toast({ title: "Task completed", status: "success", duration: 3000 });
  return { result, status_message: "Task completed with clarification" };
}

async function runClassified(scope: CommandScope, prompt: string): Promise<Row> {
  const verdict = await classify(prompt, scope);
  const { task } = scope;
  scope.announce("prompt_classified", {
    classification: verdict.classification,
    reply: verdict.reply,
    clarification_question: verdict.clarification_question,
    prompt,
  });
  switch (verdict.classification) {
    case "quick_reply":
      scope.toast({ title: "Quick reply sent", description: `${firstChars(prompt, 50)}...`, status: "info", duration: 3000 });
      return { result: "quick_reply", reply: verdict.reply, status_message: "Responded to prompt" };
    case "continue_task":
      scope.announce("task_started", { message: "Continuing task..." });
      scope.toast({ title: "Continuing previous task", description: firstChars(prompt, 100), status: "info", duration: 4000 });
      await invoke("continue_automation_task", {
        automationId: task.automationId,
        executionRunId: task.executionRunId,
        continuationPrompt: prompt,
        previousObjective: task.objective ?? "",
        previousCompletionMessage: task.completionMessage ?? "",
        recentSteps: [],
      });
      afterContinuation(task, prompt, scope.now());
      scope.announce("task_completed", { message: "Continuation completed" });
      scope.toast({ title: "Task continued", status: "success", duration: 3000 });
      return { result: "ok", status_message: "Continuation completed" };
    case "needs_clarification": {
      const question = verdict.clarification_question;
      scope.toast({
        title: "Need more details",
        description: question ? firstChars(question, 100) : "Please provide more information",
        status: "info",
        duration: 5000,
      });
      return { result: "needs_clarification", clarification_question: question, original_prompt: prompt, status_message: "Awaiting clarification" };
    }
    default: {
      scope.announce("task_started", { task_description: prompt, message: "Starting new task..." });
      scope.toast({ title: "New remote task", description: firstChars(prompt, 100), status: "info", duration: 4000 });
      const result = await invoke("execute_remote_task", { taskDescription: prompt, automationId: null });
      afterNewTask(task, result, null, prompt, scope.now());
      scope.announce("task_completed", { message: "Task completed" });
      scope.toast({ title: "Remote task completed", status: "success", duration: 3000 });
      return { result, status_message: "Task completed" };
    }
  }
}

// A prompt typed in the web app: a clarified request runs at once, any other
// is classified first.
export function sendPrompt(scope: CommandScope): Promise<Row> {
  const context = scope.payload.clarification_context;
  if (context && typeof context === "object" && !Array.isArray(context)) return runClarified(scope, context as Row);
  return runClassified(scope, textOf(scope.payload, "prompt"));
}
