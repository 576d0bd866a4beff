import { act, useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { newSkill, type Skill } from "./skill";
import { SkillEditor } from "./SkillEditor";
import { SkillList } from "./SkillList";
import { useSkillEditing } from "./useSkillEditing";

const stored = (id: number, fields: Partial<Skill>) => ({ ...newSkill("skill", new Date(0)), id, name: `s${id}`, domains: ["a.com"], ...fields });

describe("skill screens", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(() => {
    fake = installFakeNative({ get_all_skills: { value: [stored(1, { is_default: true }), stored(2, { skill_type: "role", name: "Analyst" }), stored(3, { is_active: false })] } });
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
  });
  const row = (id: number) => view.container.querySelector(`[data-skill="${id}"]`);
  const buttons = (id: number) => [...(row(id)?.querySelectorAll("button") ?? [])].map((b) => b.getAttribute("aria-label") ?? b.textContent);
  const type = async (input: HTMLInputElement, value: string) =>
    act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const key = (target: Element, k: string) => act(async () => void target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true })));

  it("lists roles apart, offers no delete for a default skill and toggles a row", async () => {
    fake.answer("toggle_skill_active", { value: null });
    view = await render(<ToastProvider><SkillList openSkillId={null} onOpen={() => {}} onNew={() => {}} /></ToastProvider>);
    await settle();
    expect([...view.container.querySelectorAll("h2")].map((h) => h.textContent)).toEqual(["Roles", "Skills"]);
    expect(buttons(1)).toEqual(["s1", "Disable"]);
    expect(buttons(3)).toEqual(["s3", "Enable", "Delete"]);
    await act(async () => row(3)?.querySelector<HTMLButtonElement>("[role=switch]")?.click());
    await settle();
    expect(fake.callsOf("toggle_skill_active")).toEqual([{ skillId: 3, isActive: true }]);
    expect(view.container.textContent).toContain("Skill enabled");
  });

  it("edits entries: trimmed, no blanks or repeats; the type of a default skill is fixed; arrows stay inside", async () => {
    const saved = vi.fn(async () => {});
    view = await render(<ToastProvider><SkillEditor skill={stored(1, { is_default: true, domains: [] })} onSave={saved} onCancel={() => {}} /></ToastProvider>);
    const entry = view.container.querySelector<HTMLInputElement>("[aria-labelledby=skill-entries]")!;
    for (const text of [" a.com ", "a.com", "   "]) {
      await type(entry, text);
      await key(entry, "Enter");
    }
    expect([...view.container.querySelectorAll(".tag")].map((t) => t.textContent)).toEqual(["a.com"]);
    expect(view.container.querySelector("select")?.disabled).toBe(true);
    const onWindow = vi.fn();
    window.addEventListener("keydown", onWindow);
    await key(entry, "ArrowDown");
    window.removeEventListener("keydown", onWindow);
    expect(onWindow).not.toHaveBeenCalled();
  });

  it("refuses to save a website skill without domains and hands over a valid one", async () => {
    const saved = vi.fn(async () => {});
    view = await render(<ToastProvider><SkillEditor skill={stored(0, { domains: [] })} onSave={saved} onCancel={() => {}} /></ToastProvider>);
    const save = () => act(async () => [...view.container.querySelectorAll("button")].find((b) => b.textContent === "Save Skill")?.click());
    await save();
    expect(view.container.textContent).toContain("At least one domain is required");
    expect(saved).not.toHaveBeenCalled();
    await act(async () => view.container.querySelector<HTMLButtonElement>(".tag__remove")?.click());
    const entry = view.container.querySelector<HTMLInputElement>("[aria-labelledby=skill-entries]")!;
    await type(entry, "mail.example.com");
    await act(async () => view.container.querySelector<HTMLButtonElement>("[aria-label='Add domain']")?.click());
    await save();
    expect(saved).toHaveBeenCalledWith(expect.objectContaining({ domains: ["mail.example.com"], triggers: [] }), expect.objectContaining({ id: 0 }));
  });

  // The sidebar's switch or the command-line tool changes the skill while it
  // is open in the editor; Save lays only the user's edits over it.
  describe("a save over a skill changed meanwhile", () => {
    const OPENED = stored(5, { name: "Mail", content: "# Mail", updated_at: "t0" });
    function Editing() {
      const skills = useSkillEditing();
      useEffect(() => skills.open(OPENED), [skills.open]);
      return skills.editing ? <SkillEditor skill={skills.editing} onSave={skills.save} onCancel={skills.close} /> : <p>closed</p>;
    }
    const NOTICE = "This record was changed elsewhere while you edited it; your changes were saved over it.";
    it.each<[string, Partial<Skill>, Partial<Skill>, Record<string, unknown>, boolean]>([
      ["switched off in the sidebar stays off", { name: "Mail tips" }, { is_active: false }, { name: "Mail tips", content: "# Mail", isActive: false }, false],
      ["content stored by the tool stays beside a rename", { name: "Mail tips" }, { content: "# Tool", domains: ["b.com"] }, { name: "Mail tips", content: "# Tool", domains: ["b.com"], isActive: true }, false],
      ["a name stored by the tool is saved over and said", { name: "Mail tips" }, { name: "Post" }, { name: "Mail tips", content: "# Mail" }, true],
      ["nothing changed meanwhile: the editor's record as before", { name: "Mail tips" }, {}, { skillId: 5, name: "Mail tips", skillType: "site", domains: ["a.com"], triggers: [], description: "", content: "# Mail", isActive: true }, false],
    ])("%s", async (_name, typed, elsewhere, sent, notice) => {
      fake.answer("update_skill", { value: null });
      fake.answer("get_all_skills", { value: [{ ...OPENED, ...elsewhere, updated_at: Object.keys(elsewhere).length ? "t1" : "t0" }] });
      view = await render(<ToastProvider><Editing /></ToastProvider>);
      if (typed.name) await type(view.container.querySelector<HTMLInputElement>("input[required]")!, typed.name);
      await act(async () => [...view.container.querySelectorAll("button")].find((b) => b.textContent === "Save Skill")?.click());
      await settle();
      expect(fake.callsOf("update_skill")).toEqual([expect.objectContaining(sent)]);
      expect(view.container.textContent).toContain("Skill updated");
      expect(view.container.textContent?.includes(NOTICE)).toBe(notice);
    });
  });
});
