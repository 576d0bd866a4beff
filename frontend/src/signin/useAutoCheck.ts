import { useEffect, useRef, useState } from "react";

export const AUTO_CHECKS = 11;
export const AUTO_CHECK_GAP_MS = 5000;

// Silent checks 5 s apart: the count starts at 1 and each completed check adds
// one, so at most 11 run; a failed check ends them. `check` answers whether it
// is done (verified).
export function useAutoCheck(check: () => Promise<boolean>) {
  const [count, setCount] = useState(0);
  const latest = useRef(check);
  const everStarted = useRef(false);
  const start = () => {
    everStarted.current = true;
    setCount(1);
  };
  latest.current = check;

  useEffect(() => {
    if (count < 1 || count > AUTO_CHECKS) return;
    const timer = setTimeout(() => {
      latest.current().then(
        (done) => setCount((current) => (done ? 0 : current + 1)),
        () => setCount(0),
      );
    }, AUTO_CHECK_GAP_MS);
    return () => clearTimeout(timer);
  }, [count]);

  // Once started, checking is only started again by the caller (a new mail).
  return { running: count >= 1 && count <= AUTO_CHECKS, started: count !== 0 || everStarted.current, start };
}
