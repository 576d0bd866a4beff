// What the relay remembers of the last task it ran or saw, so a follow-up
// prompt can continue it.
export interface LastTask {
  automationId: unknown;
  executionRunId: unknown;
  completionMessage: string | null;
  objective: string | null;
  // Milliseconds; 0 until a task ended.
  completedAt: number;
}

export function emptyLastTask(): LastTask {
  return { automationId: null, executionRunId: null, completionMessage: null, objective: null, completedAt: 0 };
}

function field(answer: unknown, key: string): unknown {
  return answer && typeof answer === "object" ? ((answer as Record<string, unknown>)[key] ?? null) : null;
}

// After a new task: its ids come from the native answer when it names them.
export function afterNewTask(task: LastTask, answer: unknown, automationId: unknown, objective: string, now: number): void {
  task.automationId = field(answer, "automation_id") ?? automationId ?? null;
  task.executionRunId = field(answer, "execution_run_id");
  task.completionMessage = null;
  task.objective = objective;
  task.completedAt = now;
}

export function afterContinuation(task: LastTask, objective: string, now: number): void {
  task.completionMessage = null;
  task.objective = objective;
  task.completedAt = now;
}
