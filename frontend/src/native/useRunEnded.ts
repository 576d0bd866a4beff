import { useNativeEvent } from "./useNativeEvent";

// However a run ends, one of these reaches the page: "automation_stopped"
// (completed, stopped, most failures), "automation_failed" (a failed
// continuation sends only this) or a "playback_status" saying nothing plays.
export function useRunEnded(handler: () => void): void {
  useNativeEvent("automation_stopped", () => handler());
  useNativeEvent("automation_failed", () => handler());
  useNativeEvent<{ isPlaying?: unknown }>("playback_status", ({ payload }) => {
    if (payload?.isPlaying === false) handler();
  });
}
