import { useEffect, useRef, type ReactNode } from "react";
import { Icon } from "./Icon";

interface Props {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  // Off for dialogs that only their own buttons may close.
  dismissible?: boolean;
  // A close icon beside the title.
  closeIcon?: boolean;
  className?: string;
}

// A dialog over the page: focus moves into it, Escape or a click outside
// closes it, and focus returns to where it was.
export function Modal({ title, onClose, children, footer, dismissible = true, closeIcon = false, className = "" }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    dialog.current?.querySelector<HTMLElement>("button, [tabindex]")?.focus();
    return () => before?.focus();
  }, []);
  return (
    <div className="modal__backdrop" onMouseDown={(e) => dismissible && e.target === e.currentTarget && onClose()}>
      <div
        ref={dialog}
        className={`modal ${className}`.trim()}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={(e) => {
          if (e.key === "Escape" && dismissible) {
            e.stopPropagation();
            onClose();
          }
        }}
      >
        <div className="modal__head">
          <h2 className="modal__title">{title}</h2>
          {closeIcon && (
            <button type="button" className="icon-button" aria-label="Close" title="Close" onClick={onClose}>
              <Icon name="close" />
            </button>
          )}
        </div>
        <div className="modal__body">{children}</div>
        {footer && <div className="modal__footer">{footer}</div>}
      </div>
    </div>
  );
}
