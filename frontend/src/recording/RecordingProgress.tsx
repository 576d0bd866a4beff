import { useAutomationStore } from "../automation/AutomationStore";
import { errorText } from "../native/errorText";
import { useNativeEvent } from "../native/useNativeEvent";
import { useToast } from "../ui/Toasts";
import { RecordingProgressOverlay } from "./RecordingProgressOverlay";
import { NOTHING_RECORDED, recordedNothing } from "./taskRecording";

const FAILED = "Failed to create the task plan";

// The overlay while the native side turns a recording into a plan, and the
// failure it reports when that does not work out (the store hides the overlay);
// a recording without any action is said so in plain words.
export function RecordingProgress() {
  const { isProcessingRecording } = useAutomationStore();
  const toast = useToast();
  const fail = (description: string) => toast({ title: FAILED, description, status: "error", duration: 5000 });
  useNativeEvent<{ isProcessing?: boolean; error?: unknown }>("recording_status", ({ payload }) => {
    if (payload?.isProcessing !== false || typeof payload.error !== "string" || !payload.error) return;
    if (recordedNothing(payload.error)) toast({ title: "Nothing was recorded", description: NOTHING_RECORDED, status: "info", duration: 5000 });
    else fail(payload.error);
  });
  useNativeEvent<unknown>("script_generation_error", ({ payload }) => {
    fail(errorText(payload && typeof payload === "object" && "error" in payload ? (payload as { error: unknown }).error : payload));
  });
  return isProcessingRecording ? <RecordingProgressOverlay /> : null;
}
