import "./skills.css";
import { useCallback, useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useNativeEvent } from "../native/useNativeEvent";
import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";
import { useToast } from "../ui/Toasts";
import { readSkill, type Skill } from "./skill";

interface Props {
  openSkillId: number | null;
  onOpen(skill: Skill): void;
  onNew(kind: "skill" | "role"): void;
}

function SkillRow({ skill, open, onOpen, onToggle, onDelete }: { skill: Skill; open: boolean; onOpen(): void; onToggle(): void; onDelete(): void }) {
  return (
    <li className={`sidebar__row skill-row ${open ? "sidebar__row--selected" : ""} ${skill.is_active ? "" : "skill-row--inactive"}`} data-skill={skill.id}>
      <button type="button" className="sidebar__row-main skill-row__main" aria-current={open} title={skill.name} onClick={onOpen}>
        <span className="skill-row__name">{skill.name}</span>
        {skill.description && <span className="skill-row__description">{skill.description}</span>}
      </button>
      <button type="button" className="icon-button" role="switch" aria-checked={skill.is_active} aria-label={skill.is_active ? "Disable" : "Enable"} title={skill.is_active ? "Disable" : "Enable"} onClick={onToggle}>
        <span className={`skill-toggle ${skill.is_active ? "skill-toggle--on" : ""}`} aria-hidden="true" />
      </button>
      {!skill.is_default && (
        <button type="button" className="icon-button" aria-label="Delete" title="Delete" onClick={onDelete}>
          <Icon name="trash" size={16} />
        </button>
      )}
    </li>
  );
}

// The skills panel of the sidebar: roles first when there are any, then skills.
export function SkillList({ openSkillId, onOpen, onNew }: Props) {
  const toast = useToast();
  const [skills, setSkills] = useState<Skill[] | null>(null);
  const [loading, setLoading] = useState(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const raw = await invoke<Record<string, unknown>[]>("get_all_skills");
      setSkills((Array.isArray(raw) ? raw : []).map(readSkill));
    } catch (error) {
      toast({ title: "Error loading skills", description: errorText(error), status: "error", duration: 3000 });
    }
    setLoading(false);
  }, [toast]);

  useEffect(() => {
    void load();
  }, [load]);
  useNativeEvent("skill_changed", () => void load());

  const toggle = async (skill: Skill) => {
    try {
      await invoke("toggle_skill_active", { skillId: skill.id, isActive: !skill.is_active });
      setSkills((list) => list?.map((s) => (s.id === skill.id ? { ...s, is_active: !skill.is_active } : s)) ?? null);
      toast({ title: skill.is_active ? "Skill disabled" : "Skill enabled", status: "success", duration: 2000 });
    } catch (error) {
      toast({ title: "Error", description: errorText(error), status: "error", duration: 3000 });
    }
  };
  const remove = async (skill: Skill) => {
    try {
      await invoke("delete_skill", { skillId: skill.id });
      setSkills((list) => list?.filter((s) => s.id !== skill.id) ?? null);
      toast({ title: "Skill deleted", status: "success", duration: 2000 });
    } catch (error) {
      toast({ title: "Error", description: errorText(error), status: "error", duration: 3000 });
    }
  };

  if (skills === null) return loading ? <Spinner label="Loading skills" /> : null;
  if (skills.length === 0) {
    return (
      <div className="sidebar__empty">
        <p>No skills yet</p>
        <button type="button" className="button" onClick={() => onNew("skill")}>
          Create your first skill
        </button>
      </div>
    );
  }
  const roles = skills.filter((s) => s.skill_type === "role");
  const others = skills.filter((s) => s.skill_type !== "role");
  const section = (title: string, action: string, kind: "skill" | "role", list: Skill[]) => (
    <>
      <div className="sidebar__heading-row">
        <h2 className="sidebar__heading">{title}</h2>
        <button type="button" className="link-button" onClick={() => onNew(kind)}>
          {action}
        </button>
      </div>
      <ul className="sidebar__list" aria-label={title}>
        {list.map((skill) => (
          <SkillRow key={skill.id} skill={skill} open={skill.id === openSkillId} onOpen={() => onOpen(skill)} onToggle={() => void toggle(skill)} onDelete={() => void remove(skill)} />
        ))}
      </ul>
    </>
  );
  return (
    <div className="skill-list" aria-busy={loading}>
      {roles.length > 0 && (
        <>
          {section("Roles", "+ New Role", "role", roles)}
          <hr className="sidebar__divider" />
        </>
      )}
      {section("Skills", "+ New Skill", "skill", others)}
    </div>
  );
}
