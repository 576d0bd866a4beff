import { useAutomationStore } from "../automation/AutomationStore";
import type { TaskPlan } from "../automation/types";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useNativeEvent } from "../native/useNativeEvent";
import { useToast } from "../ui/Toasts";
import { RecordingProgressOverlay } from "./RecordingProgressOverlay";
import { nothingRecorded, recordedNothing } from "./taskRecording";

const FAILED = "Failed to create the task plan";

// The stored name of the plan a recording made, when it can be read.
function planName(id: unknown): Promise<string | null> {
  if (typeof id !== "number") return Promise.resolve(null);
  return invoke<TaskPlan>("get_automation_by_id", { automationId: id }).then(
    (plan) => plan?.name || null,
    () => null,
  );
}

// The overlay while the native side turns a recording into a plan, and the
// failure it reports when that does not work out (the store hides the overlay);
// a recording without any action is said so in plain words.
export function RecordingProgress() {
  const { isProcessingRecording } = useAutomationStore();
  const toast = useToast();
  const fail = (description: string) => toast({ title: FAILED, description, status: "error", duration: 5000 });
  useNativeEvent<{ isProcessing?: boolean; error?: unknown; automationId?: unknown }>("recording_status", ({ payload }) => {
    if (payload?.isProcessing !== false || typeof payload.error !== "string" || !payload.error) return;
    if (!recordedNothing(payload.error)) {
      fail(payload.error);
      return;
    }
    void planName(payload.automationId).then((name) =>
      toast({ title: "Nothing was recorded", description: nothingRecorded(name), status: "info", duration: 5000 }),
    );
  });
  useNativeEvent<unknown>("script_generation_error", ({ payload }) => {
    fail(errorText(payload && typeof payload === "object" && "error" in payload ? (payload as { error: unknown }).error : payload));
  });
  return isProcessingRecording ? <RecordingProgressOverlay /> : null;
}
