import { useCallback, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useToast } from "../ui/Toasts";
import { newSkill, saveCommand, type Skill } from "./skill";

// The skill open in the editor and its storing: the editor closes once the
// native side has it and stays open when storing fails.
export function useSkillEditing() {
  const toast = useToast();
  const [editing, setEditing] = useState<Skill | null>(null);
  const open = useCallback((skill: Skill) => setEditing(skill), []);
  const openNew = useCallback((kind: "skill" | "role") => setEditing(newSkill(kind, new Date())), []);
  const close = useCallback(() => setEditing(null), []);
  const save = useCallback(
    async (skill: Skill) => {
      const { cmd, args } = saveCommand(skill);
      try {
        await invoke(cmd, args);
        toast({ title: cmd === "create_skill" ? "Skill created" : "Skill updated", status: "success", duration: 2000 });
        setEditing(null);
      } catch (error) {
        toast({ title: "Error saving skill", description: errorText(error), status: "error", duration: 3000 });
      }
    },
    [toast],
  );
  return { editing, open, openNew, close, save };
}
