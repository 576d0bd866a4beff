import { useState, type ReactNode } from "react";

// A button that runs `onClick` once at a time, showing `busyLabel` meanwhile.
export function BusyButton({ className = "button", busyLabel, onClick, children }: { className?: string; busyLabel: string; onClick(): Promise<void>; children: ReactNode }) {
  const [busy, setBusy] = useState(false);
  return (
    <button
      type="button"
      className={className}
      disabled={busy}
      aria-busy={busy}
      onClick={async () => {
        setBusy(true);
        try {
          await onClick();
        } finally {
          setBusy(false);
        }
      }}
    >
      {busy ? busyLabel : children}
    </button>
  );
}
