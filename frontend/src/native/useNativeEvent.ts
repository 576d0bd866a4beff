import { useEffect, useRef } from "react";
import { listen, type EventHandler } from "./bridge";

// Subscribes to a native event while `enabled`. The newest handler is always
// the one called, so a new handler does not resubscribe; nothing is called
// after unmount, and a subscription that resolves too late is ended at once.
export function useNativeEvent<T>(event: string, handler: EventHandler<T>, enabled = true): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });

  useEffect(() => {
    if (!enabled) return;
    let active = true;
    let unlisten: (() => void) | undefined;
    listen<T>(event, (envelope) => {
      if (active) latest.current(envelope);
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error) => console.error(`listen ${event} failed:`, error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [event, enabled]);
}
