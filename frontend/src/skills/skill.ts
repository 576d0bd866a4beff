// A skill as the native side stores it, the drafts the editor makes and the
// rules a draft must meet before it is saved.

export type SkillType = "site" | "app" | "role";

export interface Skill {
  id: number;
  name: string;
  skill_type: SkillType;
  domains: string[];
  triggers: string[];
  description: string;
  content: string;
  is_active: boolean;
  is_default: boolean;
  created_at: string;
  updated_at: string;
}

const TEMPLATES: Record<"skill" | "role", string[]> = {
  skill: [
    "# My Skill",
    "",
    "## Navigation Tips",
    "- How to navigate this website or app effectively",
    "",
    "## Shortcuts & Features",
    "- Useful keyboard shortcuts or hidden features",
    "",
    "## Best Practices",
    "- Tips for accomplishing common tasks",
  ],
  role: [
    "# Role Instructions",
    "",
    "Describe how the AI should behave when this role is active.",
    "",
    "## Focus Areas",
    "- What should the agent prioritize?",
    "",
    "## Approach",
    "- How should it handle tasks differently?",
  ],
};

const strings = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

// "persona" is an older name of a website skill.
export function readSkill(raw: Record<string, unknown>): Skill {
  const type = raw.skill_type === "app" || raw.skill_type === "role" ? raw.skill_type : "site";
  return {
    id: Number(raw.id),
    name: String(raw.name ?? ""),
    skill_type: type,
    domains: strings(raw.domains),
    triggers: strings(raw.triggers),
    description: String(raw.description ?? ""),
    content: String(raw.content ?? ""),
    is_active: raw.is_active !== false,
    is_default: raw.is_default === true,
    created_at: String(raw.created_at ?? ""),
    updated_at: String(raw.updated_at ?? ""),
  };
}

export function newSkill(kind: "skill" | "role", now: Date): Skill {
  const time = now.toISOString();
  return {
    id: 0,
    name: kind === "role" ? "New Role" : "New Skill",
    skill_type: kind === "role" ? "role" : "site",
    domains: [],
    triggers: [],
    description: "",
    content: TEMPLATES[kind].join("\n"),
    is_active: true,
    is_default: false,
    created_at: time,
    updated_at: time,
  };
}

// Adds the trimmed entry unless it is blank or already listed.
export function addEntry(list: readonly string[], entry: string): string[] {
  const trimmed = entry.trim();
  return !trimmed || list.includes(trimmed) ? [...list] : [...list, trimmed];
}

// The first rule the draft breaks, as the editor shows it; null when it may be saved.
export function validationError(draft: Pick<Skill, "name" | "skill_type" | "domains">): string | null {
  if (!draft.name.trim()) return "Name is required";
  if (draft.skill_type !== "role" && draft.domains.length === 0) {
    return draft.skill_type === "app" ? "At least one app name is required" : "At least one domain is required";
  }
  return null;
}

// The record the editor hands over: text fields trimmed, no triggers; a role has no domains.
export function savedRecord(draft: Skill): Skill {
  return {
    ...draft,
    name: draft.name.trim(),
    description: draft.description.trim(),
    domains: draft.skill_type === "role" ? [] : draft.domains,
    triggers: [],
  };
}

export function saveCommand(skill: Skill): { cmd: "create_skill" | "update_skill"; args: Record<string, unknown> } {
  const fields = {
    name: skill.name,
    skillType: skill.skill_type || "site",
    domains: skill.domains ?? [],
    triggers: skill.triggers ?? [],
    description: skill.description ?? "",
    content: skill.content ?? "",
  };
  if (skill.id === 0) return { cmd: "create_skill", args: fields };
  return { cmd: "update_skill", args: { skillId: skill.id, ...fields, isActive: skill.is_active ?? true } };
}
