// Records the native side sends about task plans and their runs.

export interface TaskPlan {
  id: number;
  name: string;
  objective?: string | null;
  nl_description?: string | null;
  created_at?: string;
  updated_at?: string;
}

export interface Page<T> {
  data: T[];
  total: number;
}

export interface AutomationScript {
  id: number;
  name: string;
  objective: string | null;
  nl_description: string | null;
  steps: unknown[];
  additional_instructions: string | null;
  created_at: string;
  updated_at: string;
}

export interface ExecutionRun {
  id: number;
  automation_id: number;
  status: string;
  started_at: string;
  completed_at: string | null;
  completion_message: string | null;
  error_message: string | null;
  clipboard: string | null;
  additional_instructions: string | null;
}

export interface ExecutionStep {
  id: number;
  step_number: number;
  explanation: string | null;
  next_step: string | null;
  status: string;
  error_message: string | null;
  step_type: string;
}

export interface RunRecord {
  run: ExecutionRun;
  steps: ExecutionStep[];
  automation_name: string | null;
}

export const PAGE_SIZE = 20;

// Names in the sidebar are cut to 28 characters.
export function shortName(name: string): string {
  return name.length > 28 ? `${name.slice(0, 28)}...` : name;
}
