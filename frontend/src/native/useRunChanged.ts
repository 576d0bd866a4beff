import { useNativeEvent } from "./useNativeEvent";
import { useRunEnded } from "./useRunEnded";

// A stored run may have changed: a run started (a follow-up reopens the run it
// continues), completed, or ended however it ended.
export function useRunChanged(handler: () => void): void {
  useNativeEvent("automation_started", () => handler());
  useNativeEvent("automation_completed", () => handler());
  useRunEnded(handler);
}
