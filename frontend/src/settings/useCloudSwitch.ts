import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useToast } from "../ui/Toasts";

// The cloud switch saves at once and is put back when saving fails.
export function useCloudSwitch(available: boolean) {
  const toast = useToast();
  const [enabled, setEnabled] = useState(true);
  useEffect(() => {
    if (!available) return;
    let live = true;
    invoke<boolean>("get_cloud_enabled").then(
      (answer) => live && setEnabled(answer === true),
      (error) => console.error("Failed to load cloud_enabled setting:", error),
    );
    return () => {
      live = false;
    };
  }, [available]);
  const change = (next: boolean) => {
    const before = enabled;
    setEnabled(next);
    invoke("set_cloud_enabled", { enabled: next }).catch((error) => {
      setEnabled(before);
      toast({ title: "Couldn't save cloud setting", description: errorText(error), status: "error", duration: 4000 });
    });
  };
  return { enabled: available && enabled, change };
}
