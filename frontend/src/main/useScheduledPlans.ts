import { useCallback, useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";

// Ids of the task plans that have a schedule; failures leave the set as it was.
export function useScheduledPlans(): ReadonlySet<number> {
  const [scheduled, setScheduled] = useState<ReadonlySet<number>>(new Set());
  const load = useCallback(async () => {
    try {
      const schedules = await invoke<{ automation_id: number }[]>("get_all_schedules");
      if (Array.isArray(schedules)) setScheduled(new Set(schedules.map((s) => s.automation_id)));
    } catch {
      // the filter keeps the last set it had
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);
  useNativeEvent("schedule_changed", () => void load());
  return scheduled;
}
