import type { Skill } from "../skills/skill";

// What a role's entry in the picker says on hover: its description, else the
// gist of its first line (the clause after an em dash), else that line cut short.
export function roleTooltip(role: Pick<Skill, "description" | "content">): string {
  if (role.description.trim() !== "") return role.description;
  const line = role.content.split("\n", 1)[0];
  const dash = line.indexOf("—");
  if (dash >= 0) {
    const clause = line.slice(dash + 1).split(".", 1)[0].trim();
    if (clause !== "") return clause.charAt(0).toUpperCase() + clause.slice(1);
  }
  return line.length > 60 ? `${line.slice(0, 57)}...` : line;
}

// The stored choice: a role id above 0, else none.
export function selectedRoleId(stored: unknown): number | null {
  const id = typeof stored === "string" && /^\s*\d+\s*$/.test(stored) ? Number(stored) : NaN;
  return id > 0 ? id : null;
}
