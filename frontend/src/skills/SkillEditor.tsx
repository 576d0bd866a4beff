import { useEffect, useState, type KeyboardEvent } from "react";
import { isArrow } from "../automation/listKeys";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/Toasts";
import { addEntry, savedRecord, validationError, type Skill } from "./skill";
import "./skills.css";

interface Props {
  skill: Skill;
  // The record the editor hands over and the copy it was opened on.
  onSave(skill: Skill, opened: Skill): Promise<void>;
  onCancel(): void;
}

const TYPE_HELP = {
  site: "Website skills are applied when visiting specific domains in a browser",
  app: "App skills are applied when using specific desktop applications",
};

// Arrow keys typed here are the editor's own: the sidebar lists listen on the
// window and would otherwise move their selection.
const keepArrows = (e: KeyboardEvent) => {
  if (isArrow(e.key)) e.stopPropagation();
};

export function SkillEditor({ skill, onSave, onCancel }: Props) {
  const toast = useToast();
  const [draft, setDraft] = useState(skill);
  // What the draft was filled from: a field that differs from it is an edit.
  const [opened, setOpened] = useState(skill);
  const [entry, setEntry] = useState("");
  const [saving, setSaving] = useState(false);
  // Another id is another skill; the same one opened again keeps the edits.
  useEffect(() => {
    setDraft(skill);
    setOpened(skill);
    setEntry("");
  }, [skill.id]);

  const role = draft.skill_type === "role";
  const app = draft.skill_type === "app";
  const set = (fields: Partial<Skill>) => setDraft((d) => ({ ...d, ...fields }));
  const add = () => {
    set({ domains: addEntry(draft.domains, entry) });
    setEntry("");
  };
  const save = async () => {
    const error = validationError(draft);
    if (error) {
      toast({ title: error, status: "error", duration: 2000 });
      return;
    }
    setSaving(true);
    await onSave(savedRecord(draft), opened);
    setSaving(false);
  };

  return (
    <div className="skill-editor" onKeyDown={keepArrows}>
      <div className="skill-editor__header">
        <button type="button" className="icon-button" aria-label="Back" title="Back" onClick={onCancel}>
          <Icon name="chevronLeft" />
        </button>
        <h1>{draft.id > 0 ? "Edit Skill" : "New Skill"}</h1>
      </div>
      <label className="field">
        <span className="field__label">Skill Name *</span>
        <input value={draft.name} required placeholder="e.g., LinkedIn Navigation" onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label className="field">
        <span className="field__label">Description</span>
        <input value={draft.description} placeholder="Short description shown in the skills list" onChange={(e) => set({ description: e.target.value })} />
      </label>
      {role ? (
        <p className="field__help">Role instructions are injected as additional context when you select this role before running a task.</p>
      ) : (
        <>
          <label className="field">
            <span className="field__label">Skill Type</span>
            <select value={draft.skill_type} disabled={draft.is_default} onChange={(e) => set({ skill_type: e.target.value as Skill["skill_type"], domains: [] })}>
              <option value="site">Website</option>
              <option value="app">App</option>
            </select>
            <span className="field__help">{TYPE_HELP[app ? "app" : "site"]}</span>
          </label>
          <div className="field">
            <span className="field__label" id="skill-entries">{app ? "App Names *" : "Domains *"}</span>
            <div className="skill-editor__entry">
              <input
                aria-labelledby="skill-entries"
                value={entry}
                placeholder={app ? "e.g., Visual Studio Code" : "e.g., linkedin.com"}
                onChange={(e) => setEntry(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    add();
                  }
                }}
              />
              <button type="button" className="icon-button" aria-label={app ? "Add app name" : "Add domain"} title={app ? "Add app name" : "Add domain"} onClick={add}>
                <Icon name="plus" size={16} />
              </button>
            </div>
            <ul className="tags" aria-label={app ? "App names" : "Domains"}>
              {draft.domains.map((d) => (
                <li key={d} className="tag">
                  {d}
                  <button type="button" className="tag__remove" aria-label={`Remove ${d}`} onClick={() => set({ domains: draft.domains.filter((x) => x !== d) })}>
                    <Icon name="close" size={12} />
                  </button>
                </li>
              ))}
            </ul>
            <span className="field__help">
              {app ? "Add app names where this skill applies (e.g., Visual Studio Code, Microsoft Excel)" : "Add domains where this skill applies (e.g., linkedin.com, github.com)"}
            </span>
          </div>
        </>
      )}
      <label className="field">
        <span className="field__label">Content</span>
        <textarea className="skill-editor__content" value={draft.content} rows={16} placeholder="Write instructions or tips for the AI when this skill is active..." onChange={(e) => set({ content: e.target.value })} />
        <span className="field__help">Markdown format. Provide navigation tips, best practices, or app-specific instructions.</span>
      </label>
      <div className="skill-editor__footer">
        <button type="button" className="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button button--primary" disabled={saving} aria-busy={saving} onClick={() => void save()}>
          {saving ? "Saving..." : "Save Skill"}
        </button>
      </div>
    </div>
  );
}
