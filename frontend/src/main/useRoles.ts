import { useCallback, useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";
import { readSkill, type Skill } from "../skills/skill";
import { selectedRoleId } from "./roles";

// The active roles and the one chosen, which is kept as the setting
// "selected_role" ("0" for none) so the native agent reads the same choice.
export function useRoles() {
  const [roles, setRoles] = useState<Skill[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);

  const load = useCallback(async () => {
    try {
      const raw = await invoke<Record<string, unknown>[]>("get_all_skills");
      setRoles((Array.isArray(raw) ? raw : []).map(readSkill).filter((s) => s.skill_type === "role" && s.is_active));
    } catch (error) {
      console.error("Failed to load roles:", error);
      return;
    }
    try {
      setSelectedId(selectedRoleId(await invoke("get_setting", { key: "selected_role" })));
    } catch {
      // Unreadable: the page's own choice stands.
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);
  useNativeEvent("skill_changed", () => void load());

  const select = (id: number | null) => {
    setSelectedId(id);
    invoke("set_setting", { key: "selected_role", value: String(id ?? 0) }).catch(() => {});
  };
  const selected = roles.find((r) => r.id === selectedId) ?? null;
  return { roles, selected, select };
}
