import { useEffect, useRef } from "react";
import { useNativeEvent } from "./useNativeEvent";
import { useRunEnded } from "./useRunEnded";

// How often a run open on screen is read again while nothing is heard: another
// process (the command-line tool continuing the run) sends this window no
// event, and what it changed shows within 5 seconds.
export const OPEN_RUN_REREAD_MS = 4000;

// A stored run may have changed: a run started (a follow-up reopens the run it
// continues), completed, or ended however it ended; and, while `watching`,
// every OPEN_RUN_REREAD_MS, since another process may have changed it.
export function useRunChanged(handler: () => void, watching = false): void {
  useNativeEvent("automation_started", () => handler());
  useNativeEvent("automation_completed", () => handler());
  useRunEnded(handler);
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!watching) return;
    const timer = setInterval(() => latest.current(), OPEN_RUN_REREAD_MS);
    return () => clearInterval(timer);
  }, [watching]);
}
