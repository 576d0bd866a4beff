import { useCallback, useState } from "react";
import { useToast } from "../ui/Toasts";
import { useAutomationStore } from "./AutomationStore";

// Stops the playing run; shared by the sidebar's running box and the input.
export function useStopRun(): { stop(): Promise<void>; stopping: boolean } {
  const { stopPlayback } = useAutomationStore();
  const toast = useToast();
  const [stopping, setStopping] = useState(false);
  const stop = useCallback(async () => {
    setStopping(true);
    const accepted = await stopPlayback();
    setStopping(false);
    if (accepted) toast({ title: "Agent Stopped", description: "The agent has been stopped", status: "info", duration: 3000 });
  }, [stopPlayback, toast]);
  return { stop, stopping };
}
