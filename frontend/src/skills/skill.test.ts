import { describe, expect, it } from "vitest";
import { addEntry, newSkill, readSkill, saveCommand, savedRecord, validationError, type Skill } from "./skill";

const draft = (fields: Partial<Skill>): Skill => ({ ...newSkill("skill", new Date(0)), ...fields });

describe("skills", () => {
  it.each<[string, Partial<Skill>, string | null]>([
    ["a blank name", { name: "   ", domains: ["a.com"] }, "Name is required"],
    ["a website skill without domains", { domains: [] }, "At least one domain is required"],
    ["an app skill without app names", { skill_type: "app", domains: [] }, "At least one app name is required"],
    ["a role needs no domains", { skill_type: "role", domains: [] }, null],
    ["a named website skill with a domain", { domains: ["a.com"] }, null],
  ])("%s", (_name, fields, error) => {
    expect(validationError(draft(fields))).toBe(error);
  });

  it.each<[string, string[], string, string[]]>([
    ["adds the trimmed entry", ["a.com"], "  b.com ", ["a.com", "b.com"]],
    ["ignores a repeat", ["a.com"], " a.com", ["a.com"]],
    ["ignores spaces only", ["a.com"], "   ", ["a.com"]],
  ])("%s", (_name, list, entry, expected) => {
    expect(addEntry(list, entry)).toEqual(expected);
  });

  it("templates carry the kind's name, type and heading", () => {
    expect(newSkill("role", new Date(0))).toMatchObject({ id: 0, name: "New Role", skill_type: "role", is_active: true, is_default: false, created_at: "1970-01-01T00:00:00.000Z" });
    expect(newSkill("skill", new Date(0)).content.split("\n")[0]).toBe("# My Skill");
  });

  it("reads an old persona as a website skill and missing lists as empty", () => {
    expect(readSkill({ id: 3, name: "x", skill_type: "persona", domains: null })).toMatchObject({ id: 3, skill_type: "site", domains: [], is_active: true });
  });

  it("a new skill is created and a stored one updated with its flag", () => {
    const saved = savedRecord(draft({ name: " Mail ", description: " d ", triggers: ["x"], domains: ["m.com"] }));
    expect(saveCommand(saved)).toEqual({ cmd: "create_skill", args: { name: "Mail", skillType: "site", domains: ["m.com"], triggers: [], description: "d", content: saved.content } });
    expect(saveCommand({ ...saved, id: 7, is_active: false })).toMatchObject({ cmd: "update_skill", args: { skillId: 7, isActive: false } });
  });
});
