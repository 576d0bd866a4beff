import { useEffect, useRef } from "react";

// Calls `onVisible` when the returned marker comes within 100 px of view; a
// new `loaded` count observes afresh, so a marker still in view loads again.
export function useEndMarker<T extends Element>(onVisible: () => void, enabled: boolean, loaded: number) {
  const marker = useRef<T>(null);
  const latest = useRef(onVisible);
  latest.current = onVisible;
  useEffect(() => {
    const el = marker.current;
    if (!enabled || !el || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && latest.current(), {
      rootMargin: "100px",
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [enabled, loaded]);
  return marker;
}
