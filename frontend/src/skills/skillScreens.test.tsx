import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { newSkill, type Skill } from "./skill";
import { SkillEditor } from "./SkillEditor";
import { SkillList } from "./SkillList";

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
    expect(saved).toHaveBeenCalledWith(expect.objectContaining({ domains: ["mail.example.com"], triggers: [] }));
  });
});
