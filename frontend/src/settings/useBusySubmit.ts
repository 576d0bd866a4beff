import { useRef, useState, type FormEvent } from "react";

// A form's submit handler that runs `action` once at a time; Enter in a field
// submits too, so a second press while busy must do nothing.
export function useBusySubmit(action: () => Promise<void>) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, onSubmit };
}
