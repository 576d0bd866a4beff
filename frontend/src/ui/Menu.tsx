import { useEffect, useId, useRef, useState, type ReactNode } from "react";

export interface MenuItem {
  label: string;
  hint?: string;
  disabled?: boolean;
  // A tooltip, and a key for items whose labels may repeat.
  title?: string;
  key?: string;
  onSelect?: () => void;
}

// A button that opens a list of actions; Escape or a click elsewhere closes it
// and gives focus back to the button.
export function Menu({ label, trigger, items, className }: { label: string; trigger: ReactNode; items: MenuItem[]; className?: string }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const id = useId();

  useEffect(() => {
    if (!open) return;
    list.current?.querySelector<HTMLButtonElement>("button:not([disabled])")?.focus();
    const close = (event: MouseEvent) => {
      if (!list.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const closeAndFocus = () => {
    setOpen(false);
    button.current?.focus();
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      closeAndFocus();
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const buttons = [...(list.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])];
      const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const step = event.key === "ArrowDown" ? 1 : -1;
      buttons[(at + step + buttons.length) % buttons.length]?.focus();
    }
  };

  return (
    <div className={`menu ${className ?? ""}`}>
      <button
        ref={button}
        type="button"
        className="menu__trigger"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        {trigger}
      </button>
      {open && (
        <div ref={list} id={id} role="menu" className="menu__list" onKeyDown={onKeyDown}>
          {items.map((item) => (
            <button
              key={item.key ?? item.label}
              type="button"
              role="menuitem"
              title={item.title}
              disabled={item.disabled}
              className="menu__item"
              onClick={() => {
                closeAndFocus();
                item.onSelect?.();
              }}
            >
              <span>{item.label}</span>
              {item.hint && <small className="menu__hint">{item.hint}</small>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
