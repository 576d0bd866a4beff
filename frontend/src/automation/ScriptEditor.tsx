import { useState } from "react";
import { CHANGED_ELSEWHERE } from "../frame/recordEdits";
import { Field } from "../ui/Field";
import { useToast } from "../ui/Toasts";
import { useAutomationStore } from "./AutomationStore";
import type { AutomationScript } from "./types";
import "./scriptEditor.css";

// Keys that move within a text area and must not move the lists' selection.
const TEXT_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);

const keepKeysInside = (event: React.KeyboardEvent) => {
  if (TEXT_KEYS.has(event.key)) event.stopPropagation();
};

// Edits the plan it was opened on; a change stored meanwhile to a field left
// alone here is kept at "Save Changes".
export function ScriptEditor({ script }: { script: AutomationScript }) {
  const { saveAutomationScript, setIsEditing } = useAutomationStore();
  const toast = useToast();
  const [opened] = useState(script);
  const [name, setName] = useState(script.name);
  const [objective, setObjective] = useState(script.objective ?? "");
  const [plan, setPlan] = useState(script.nl_description ?? "");
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    const saved = await saveAutomationScript({ name, objective, nl_description: plan }, opened);
    setSaving(false);
    toast(
      saved
        ? { title: "Script saved", status: "success", duration: 3000 }
        : { title: "Error", description: "Failed to save script", status: "error", duration: 3000 },
    );
    if (saved?.changedElsewhere) toast(CHANGED_ELSEWHERE);
  };

  return (
    <form
      className="script-editor"
      aria-label="Edit task plan"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <Field label="Name">
        <input value={name} onChange={(e) => setName(e.target.value)} onKeyDown={keepKeysInside} />
      </Field>
      <Field label="Objective">
        <textarea rows={3} placeholder="What is the goal of this task?" value={objective} onChange={(e) => setObjective(e.target.value)} onKeyDown={keepKeysInside} />
      </Field>
      <Field label="Task Plan" hint="This is a natural language description of what the task does.">
        <textarea rows={6} placeholder="Describe in plain language what this task does..." value={plan} onChange={(e) => setPlan(e.target.value)} onKeyDown={keepKeysInside} />
      </Field>
      <div className="script-editor__buttons">
        <button type="button" className="button" onClick={() => setIsEditing(false)}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={saving} aria-busy={saving}>
          Save Changes
        </button>
      </div>
    </form>
  );
}
