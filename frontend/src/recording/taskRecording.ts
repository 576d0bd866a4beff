import type { RecordingStop } from "../automation/AutomationStore";
import type { Settings } from "../frame/settingsRecord";
import type { Toast } from "../ui/Toasts";

// Recording with the "openai" provider needs its key; a stored key arrives as
// a mask, which counts as present.
export function missingRecordingKey(settings: Pick<Settings, "api_choice" | "api_key_open_ai">): boolean {
  return settings.api_choice === "openai" && settings.api_key_open_ai === "";
}

// A recording without any action still leaves its plan, with the placeholder
// script the native side stores for a recording it could not analyse.
export function nothingRecorded(planName: string | null): string {
  const plan = planName ? `"${planName}"` : "the task";
  return `No actions were captured between the start and the stop, so ${plan} was saved as a placeholder task plan.`;
}

// The failure the native side reports for a recording without any action.
export function recordedNothing(failure: string): boolean {
  return /^LLM processing failed: No activity logs found for automation \d+$/.test(failure);
}

export interface RecordingFlowDeps {
  settings(): Settings;
  startRecording(objective: string, name: string): Promise<boolean>;
  stopRecording(): Promise<RecordingStop>;
  // The processing of the stopped recording failed (its failure is shown where
  // it is reported).
  recordingFailed(): boolean;
  // Switches the activity recorder of the frame.
  toggleRecording(on: boolean): void;
  openSettings(): void;
  toast(toast: Toast): void;
}

// Starting and stopping a recorded task plan with the screen's feedback.
export function createRecordingFlow(deps: RecordingFlowDeps) {
  return {
    async start(name: string, objective: string): Promise<void> {
      if (missingRecordingKey(deps.settings())) {
        deps.toast({ title: "API key not provided", description: "Provide the necessary keys in Settings to continue", status: "error", duration: 5000 });
        deps.openSettings();
        return;
      }
      if (!(await deps.startRecording(objective, name))) {
        deps.toast({ title: "Error", description: "Failed to start recording", status: "error", duration: 3000 });
        return;
      }
      deps.toggleRecording(true);
      deps.toast({ title: "Recording started", description: `Recording "${name}" - perform the actions you want to automate`, status: "info", duration: 5000 });
    },
    async stop(): Promise<void> {
      const stopped = await deps.stopRecording();
      if (stopped === "refused") {
        deps.toast({ title: "Error", description: "Failed to stop recording", status: "error", duration: 3000 });
        return;
      }
      deps.toggleRecording(false);
      if (deps.recordingFailed()) return;
      deps.toast({ title: "Recording completed", description: "Your task has been saved", status: "success", duration: 3000 });
    },
  };
}

export type RecordingFlow = ReturnType<typeof createRecordingFlow>;
