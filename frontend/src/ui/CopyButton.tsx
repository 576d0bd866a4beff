import { useEffect, useState } from "react";
import { Icon } from "./Icon";

// Puts `text()` on the clipboard; the tooltip reads "Copied!" for two seconds.
export function CopyButton({ label, text }: { label: string; text: () => string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const tip = copied ? "Copied!" : label;
  return (
    <button
      type="button"
      className="icon-button"
      aria-label={tip}
      title={tip}
      onClick={(e) => {
        e.stopPropagation();
        navigator.clipboard.writeText(text()).then(
          () => setCopied(true),
          (error) => console.error("Copy failed:", error),
        );
      }}
    >
      <Icon name={copied ? "check" : "copy"} size={14} />
    </button>
  );
}
