import { describe, expect, it } from "vitest";
import { overStored, type SameValue } from "./recordEdits";

interface Plan {
  name: string;
  plan: string | null;
  steps: string[];
  active: boolean;
  updated_at: string;
}

const OPENED: Plan = { name: "Sort", plan: null, steps: ["a"], active: true, updated_at: "t0" };
const sameText: SameValue = (a, b) => (a ?? "") === (b ?? "");

describe("a save over the record as stored now", () => {
  it.each<[string, Partial<Plan>, Partial<Plan>, Partial<Plan>, boolean]>([
    ["nothing changed anywhere: the form as it is", {}, {}, { name: "Sort", plan: "" }, false],
    ["an edit, nothing changed elsewhere", { name: "Sort mail" }, {}, { name: "Sort mail", steps: ["a"] }, false],
    ["a switch and steps changed elsewhere stay", { name: "Sort mail" }, { active: false, steps: ["b"], updated_at: "t1" }, { name: "Sort mail", active: false, steps: ["b"] }, false],
    ["an empty field the user left keeps a plan stored meanwhile", {}, { plan: "1. re-planned", updated_at: "t1" }, { plan: "1. re-planned" }, false],
    ["an edit over a field changed elsewhere wins and says so", { plan: "mine" }, { plan: "theirs", updated_at: "t1" }, { plan: "mine" }, true],
    ["an edit to what was stored meanwhile still says so", { name: "Sort mail" }, { name: "Sort mail", updated_at: "t1" }, { name: "Sort mail" }, true],
    ["a field edited back is no edit", { name: "Sort" }, { name: "Sorted", updated_at: "t1" }, { name: "Sorted" }, false],
    ["an unchanged stamp is no change elsewhere", { plan: "mine" }, { plan: "theirs" }, { plan: "mine" }, false],
  ])("%s", (_name, typed, elsewhere, expected, changedElsewhere) => {
    const form = { name: OPENED.name, plan: "", ...typed };
    const saved = overStored({ ...OPENED, ...elsewhere }, OPENED, form, sameText);
    expect(saved.record).toMatchObject(expected);
    expect(saved.changedElsewhere).toBe(changedElsewhere);
  });

  it("compares lists by content", () => {
    const opened = { ...OPENED, steps: ["a", "b"] };
    const saved = overStored({ ...opened, steps: ["c"], updated_at: "t1" }, opened, { ...opened, steps: ["a", "b"] });
    expect(saved).toEqual({ record: { ...opened, steps: ["c"], updated_at: "t1" }, changedElsewhere: false });
  });
});
