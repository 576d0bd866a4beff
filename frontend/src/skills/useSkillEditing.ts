import { useCallback, useState } from "react";
import { CHANGED_ELSEWHERE, overStored } from "../frame/recordEdits";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useToast } from "../ui/Toasts";
import { newSkill, readSkill, saveCommand, type Skill } from "./skill";

// The skill as stored now; the copy the editor opened when it is gone, whose
// update then changes nothing, as it always did.
async function storedSkill(opened: Skill): Promise<Skill> {
  const all = await invoke<Record<string, unknown>[]>("get_all_skills");
  const found = Array.isArray(all) ? all.find((raw) => Number(raw?.id) === opened.id) : undefined;
  return found ? readSkill(found) : opened;
}

// The skill open in the editor and its storing: the editor closes once the
// native side has it and stays open when storing fails. A stored skill is
// read again before it is saved, and only the user's edits are laid over it:
// the sidebar's switch or the command-line tool may have changed it meanwhile.
export function useSkillEditing() {
  const toast = useToast();
  const [editing, setEditing] = useState<Skill | null>(null);
  const open = useCallback((skill: Skill) => setEditing(skill), []);
  const openNew = useCallback((kind: "skill" | "role") => setEditing(newSkill(kind, new Date())), []);
  const close = useCallback(() => setEditing(null), []);
  const save = useCallback(
    async (skill: Skill, opened: Skill) => {
      try {
        const { record, changedElsewhere } = skill.id === 0 ? { record: skill, changedElsewhere: false } : overStored(await storedSkill(opened), opened, skill);
        const { cmd, args } = saveCommand(record);
        await invoke(cmd, args);
        toast({ title: cmd === "create_skill" ? "Skill created" : "Skill updated", status: "success", duration: 2000 });
        if (changedElsewhere) toast(CHANGED_ELSEWHERE);
        setEditing(null);
      } catch (error) {
        toast({ title: "Error saving skill", description: errorText(error), status: "error", duration: 3000 });
      }
    },
    [toast],
  );
  return { editing, open, openNew, close, save };
}
