import { invoke } from "../native/bridge";
import { afterContinuation, afterNewTask } from "./lastTask";
import { firstChars, textOf, valueOf, type CommandScope } from "./commandScope";
import type { Row } from "./relayDb";
import { sendPrompt } from "./sendPrompt";

type Handler = (scope: CommandScope) => Promise<Row>;

// Answered at once, even while a queued command runs.
export const IMMEDIATE_TYPES: ReadonlySet<string> = new Set([
  "stop_task",
  "get_status",
  "get_execution_details",
  "get_history",
  "list_automations",
  "create_schedule",
  "delete_schedule",
  "get_schedules_for_automation",
]);

async function executeTask(scope: CommandScope): Promise<Row> {
  const { payload } = scope;
  const description = textOf(payload, "task_description");
  const automationId = valueOf(payload, "automation_id");
  const agentMode = payload.agent_mode === true;
  scope.announce("task_started", {
    task_description: description,
    automation_id: automationId,
    agent_mode: agentMode,
    message: agentMode ? "Task started in Agent Mode on desktop..." : "Task started on desktop...",
  });
  scope.toast({
    title: agentMode ? "Remote task started (Agent Mode)" : "Remote task started",
    description: description ? firstChars(description, 100) : `Automation #${String(automationId)}`,
    status: "info",
    duration: 4000,
  });
  const result = await invoke("execute_remote_task", { taskDescription: description, automationId, agentMode });
  afterNewTask(scope.task, result, automationId, description, scope.now());
  scope.announce("task_completed", { message: "Task completed successfully" });
  scope.toast({ title: "Remote task completed", status: "success", duration: 3000 });
  return { result, status_message: "Task completed successfully" };
}

async function continueTask(scope: CommandScope): Promise<Row> {
  const { payload } = scope;
  const prompt = textOf(payload, "continuation_prompt");
  const automationId = valueOf(payload, "automation_id");
  const executionRunId = valueOf(payload, "execution_run_id");
  scope.announce("task_started", { message: "Continuing task..." });
  scope.toast({ title: "Remote continuation started", description: firstChars(prompt, 100), status: "info", duration: 4000 });
  await invoke("continue_automation_task", {
    automationId,
    executionRunId,
    continuationPrompt: prompt,
    previousObjective: textOf(payload, "previous_objective"),
    previousCompletionMessage: textOf(payload, "previous_completion_message"),
    recentSteps: Array.isArray(payload.recent_steps) ? payload.recent_steps : [],
  });
  scope.task.automationId = automationId;
  scope.task.executionRunId = executionRunId;
  afterContinuation(scope.task, prompt, scope.now());
  scope.announce("task_completed", { message: "Continuation completed successfully" });
  scope.toast({ title: "Remote continuation completed", status: "success", duration: 3000 });
  return { result: "ok", status_message: "Continuation completed successfully" };
}

async function createSchedule({ payload, toast }: CommandScope): Promise<Row> {
  const automationId = valueOf(payload, "automation_id");
  if (automationId === null) return { error: "Missing automation_id" };
  const recurrenceType = textOf(payload, "recurrence_type", "daily");
  // Hour 0 is midnight, not a missing hour.
  const hour = payload.execution_hour ?? 9;
  const scheduleId = await invoke("create_schedule", {
    automationId,
    recurrenceType,
    recurrenceDays: valueOf(payload, "recurrence_days"),
    executionHour: hour,
    executionMinute: payload.execution_minute ?? 0,
    timezone: textOf(payload, "timezone", "UTC"),
    persistentRunId: valueOf(payload, "persistent_run_id"),
  });
  toast({ title: "Schedule created", description: `${recurrenceType} at ${String(hour)}:00`, status: "success", duration: 3000 });
  return { success: true, schedule_id: scheduleId, message: `Schedule created (${recurrenceType})` };
}

const HANDLERS: Record<string, Handler> = {
  get_status: async () => {
    try {
      return { status: "ok", bridge: await invoke("get_remote_bridge_status") };
    } catch {
      return { status: "ok", is_running: false };
    }
  },
  list_automations: async () => ({ automations: await invoke("get_all_automations_command") }),
  get_history: async ({ payload }) => ({
    history: await invoke("get_execution_history_command", { limit: Number(payload.limit) || 20 }),
  }),
  get_execution_details: async ({ payload }) => {
    const runId = valueOf(payload, "execution_run_id");
    if (runId === null) return { error: "Missing execution_run_id" };
    return { details: await invoke("get_execution_details_command", { executionRunId: runId }) };
  },
  execute_task: executeTask,
  stop_task: async ({ announce, toast }) => {
    await invoke("stop_remote_task");
    announce("task_stopped", { message: "Task stopped by remote command" });
    toast({ title: "Remote task stopped", status: "warning", duration: 3000 });
    return { status_message: "Task stopped" };
  },
  continue_task: continueTask,
  send_prompt: sendPrompt,
  create_schedule: createSchedule,
  delete_schedule: async ({ payload, toast }) => {
    const scheduleId = valueOf(payload, "schedule_id");
    if (scheduleId === null) return { error: "Missing schedule_id" };
    await invoke("delete_schedule", { scheduleId });
    toast({ title: "Schedule deleted", status: "info", duration: 2000 });
    return { success: true, message: "Schedule deleted" };
  },
  get_schedules_for_automation: async ({ payload }) => {
    const automationId = valueOf(payload, "automation_id");
    if (automationId === null) return { error: "Missing automation_id" };
    return { schedules: await invoke("get_schedules_for_automation", { automationId }) };
  },
};

// Runs the command and answers the row's response; rejects when a native
// command does.
export function runCommand(scope: CommandScope): Promise<Row> {
  const handler = Object.hasOwn(HANDLERS, scope.type) ? HANDLERS[scope.type] : undefined;
  return handler ? handler(scope) : Promise.resolve({ error: `Unknown command type: ${scope.type}` });
}
