import { useId, type ReactNode } from "react";
import "./forms.css";

// An on/off control with its label and a note under it, drawn as the same
// switch as the other screens'.
export function SwitchField({ label, note, checked, disabled, onChange }: { label: string; note?: ReactNode; checked: boolean; disabled?: boolean; onChange(checked: boolean): void }) {
  const id = useId();
  return (
    <div className="field switch-field">
      <label className="switch-field__row">
        <span className="field__label">{label}</span>
        <span className="switch">
          <input type="checkbox" role="switch" checked={checked} disabled={disabled} aria-describedby={note ? `${id}-note` : undefined} onChange={(e) => onChange(e.target.checked)} />
          <span className="switch__track" aria-hidden="true" />
        </span>
      </label>
      {note && <small id={`${id}-note`}>{note}</small>}
    </div>
  );
}
