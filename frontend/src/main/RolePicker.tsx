import type { Skill } from "../skills/skill";
import { Icon } from "../ui/Icon";
import { Menu } from "../ui/Menu";
import { roleTooltip } from "./roles";

// The header's choice of the role runs take on; hidden while no role exists.
export function RolePicker({ roles, selected, select }: { roles: Skill[]; selected: Skill | null; select(id: number | null): void }) {
  if (roles.length === 0) return null;
  return (
    <Menu
      label={selected ? `Role: ${selected.name}` : "Select role"}
      className="role-picker"
      trigger={
        <span className="role-picker__icon">
          <Icon name="skills" />
          {selected && <span className="role-picker__dot" aria-hidden="true" />}
        </span>
      }
      items={[
        { label: "No role", onSelect: () => select(null) },
        ...roles.map((role) => ({ key: String(role.id), label: role.name, title: roleTooltip(role), onSelect: () => select(role.id) })),
      ]}
    />
  );
}
