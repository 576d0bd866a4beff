import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsProvider } from "../frame/SettingsProvider";
import { SECRET_MASK } from "../frame/settingsRecord";
import { useRoles } from "../main/useRoles";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { mountHook, render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { BotTab } from "./BotTab";
import { TELEGRAM } from "./botKinds";
import { SettingsModal } from "./SettingsModal";

const row = (setting_key: string, setting_value: string) => ({ setting_key, setting_value });
const STORED = [row("api_choice", "openai"), row("api_key_open_ai", SECRET_MASK), row("model_openai", ""), row("interval", "35")];
const REMOTE = { approved: false, setApproved: () => {}, relay: "connecting" as const };

const type = (input: Element | null, value: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, value);
    input?.dispatchEvent(new Event("input", { bubbles: true }));
  });
const key = (target: Element | null, k: string) => act(async () => void target?.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true })));
const submit = (form: Element | null) => act(async () => void form?.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));

describe("settings screens", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fake = installFakeNative({
      get_latest_settings: { value: STORED },
      get_telegram_config: { value: { token_configured: true, token_masked: "12…ab", allowed_users: "1, 2", bot_running: false } },
    });
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
  });

  const modal = async (onClose = () => {}) => {
    view = await render(
      <ToastProvider>
        <SettingsProvider>
          <SettingsModal onClose={onClose} remote={REMOTE} />
        </SettingsProvider>
      </ToastProvider>,
    );
    await settle();
  };
  const q = <T extends Element>(selector: string) => view.container.querySelector<T>(selector);
  const general = () => q<HTMLFormElement>("form[aria-label='General settings']")!;

  it("saves the form with the key still masked, after the native side answers, and shows its failure", async () => {
    fake.answer("update_settings", { error: "disk full", delayMs: 1000 });
    await modal();
    const model = general().querySelector<HTMLInputElement>("input.mono")!;
    expect(model.placeholder).toBe("gpt-5");
    expect(general().querySelector<HTMLInputElement>("input[type=password]")!.value).toBe(SECRET_MASK);
    await submit(general());
    expect(general().querySelector("button[type=submit]")!.textContent).toBe("Saving...");
    expect(document.body.textContent).not.toContain("Settings saved successfully");
    // The answer comes a second later, so "Saving..." shows even on a loaded machine.
    for (let waited = 0; waited < 5000 && !document.body.textContent?.includes("Couldn't save settings"); waited += 20) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
    expect(fake.callsOf("update_settings")[0].settings).toMatchObject({ api_key_open_ai: SECRET_MASK, interval: "35", api_choice: "openai" });
    expect(document.body.textContent).toContain("Couldn't save settings");
    expect(document.body.textContent).toContain("disk full");
  });

  // The command-line tool chooses Claude with a key while the window runs;
  // a Save in the window must not put back the provider and key it read before.
  describe("after another process stored a provider and its key", () => {
    const TOOL = [row("api_choice", "claude"), row("api_key_claude", SECRET_MASK), row("model_claude", "tool-model"), row("api_key_open_ai", SECRET_MASK), row("interval", "35")];
    const page = (open: boolean) => (
      <ToastProvider>
        <SettingsProvider>{open && <SettingsModal onClose={() => {}} remote={REMOTE} />}</SettingsProvider>
      </ToastProvider>
    );
    const choice = () => general().querySelector<HTMLSelectElement>("select")!;
    const toggleStoreTaskData = () =>
      act(async () => [...general().querySelectorAll("label")].find((l) => l.textContent?.includes("Store Task Data:"))?.querySelector("input")?.click());
    const pickGrok = () =>
      act(async () => {
        choice().value = "grok";
        choice().dispatchEvent(new Event("change", { bubbles: true }));
      });

    it.each([
      ["Save of another field, stored before Settings opens", "before", "claude", toggleStoreTaskData, { api_choice: "claude", store_task_data: true }],
      ["Save of another field, stored while Settings is open", "while", "openai", toggleStoreTaskData, { api_choice: "claude", store_task_data: true }],
      ["the user's own choice of provider, stored while Settings is open", "while", "openai", pickGrok, { api_choice: "grok", store_task_data: false }],
    ])("%s keeps the key and model", async (_name, stored, shown, edit, saved) => {
      fake.answer("update_settings", { value: null });
      view = await render(page(stored === "while"));
      await settle();
      fake.answer("get_latest_settings", { value: TOOL });
      if (stored === "before") await view.rerender(page(true));
      await settle();
      expect(choice().value).toBe(shown);
      await edit();
      await submit(general());
      await settle();
      expect(fake.callsOf("update_settings")).toEqual([
        { settings: expect.objectContaining({ ...saved, api_key_claude: SECRET_MASK, model_claude: "tool-model", api_key_open_ai: SECRET_MASK, interval: "35" }) },
      ]);
      expect(document.body.textContent).toContain("Settings saved successfully");
      expect(choice().value).toBe(saved.api_choice);
    });
  });

  it("moves between tabs with the arrow keys and closes on Escape", async () => {
    const closed = vi.fn();
    await modal(closed);
    const selected = () => q("[role=tab][aria-selected=true]")?.textContent;
    const list = q("[role=tablist]");
    for (const [k, tab] of [["ArrowRight", "Remote"], ["ArrowLeft", "General"], ["ArrowLeft", "Usage"], ["Home", "General"], ["End", "Usage"]]) {
      await key(list, k);
      expect(selected()).toBe(tab);
      expect(document.activeElement?.textContent).toBe(tab);
    }
    await key(q("[role=dialog]"), "Escape");
    expect(closed).toHaveBeenCalledOnce();
  });

  it("keeps unsaved edits across a change of tab", async () => {
    await modal();
    const model = () => general().querySelector<HTMLInputElement>("input.mono")!;
    await type(model(), "gpt-x");
    await key(q("[role=tablist]"), "ArrowRight");
    await key(q("[role=tablist]"), "ArrowLeft");
    expect(model().value).toBe("gpt-x");
  });
});

describe("a bot tab", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(() => {
    fake = installFakeNative({
      get_telegram_config: { value: { token_configured: false, token_masked: "", allowed_users: " 5 ", bot_running: false } },
      set_telegram_allowed_users: { value: null },
    });
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
  });
  const mount = async () => {
    view = await render(
      <ToastProvider>
        <BotTab kind={TELEGRAM} />
      </ToastProvider>,
    );
    await settle();
  };
  const form = () => view.container.querySelector("form")!;
  const token = () => form().querySelector<HTMLInputElement>("input[type=password]")!;

  it("with an empty token stores only the allowed users, trimmed", async () => {
    await mount();
    await type(token(), "   ");
    await submit(form());
    await settle();
    expect(fake.calls.map((c) => c.cmd).slice(-2)).toEqual(["set_telegram_allowed_users", "get_telegram_config"]);
    expect(fake.callsOf("set_telegram_bot_token")).toEqual([]);
    expect(fake.callsOf("set_telegram_allowed_users")).toEqual([{ userIds: "5" }]);
    expect(document.body.textContent).toContain("Telegram settings saved");
  });

  it("stops at a refused token, says why and keeps the field filled", async () => {
    fake.answer("set_telegram_bot_token", { error: "Invalid bot token" });
    await mount();
    await type(token(), " 123:abc ");
    await submit(form());
    await settle();
    expect(fake.callsOf("set_telegram_bot_token")).toEqual([{ token: "123:abc" }]);
    expect(fake.callsOf("set_telegram_allowed_users")).toEqual([]);
    expect(document.body.textContent).toContain("Failed to save Telegram settings");
    expect(document.body.textContent).toContain("Invalid bot token");
    expect(token().value).toBe(" 123:abc ");
  });

  // The command-line tool changes who may use the bot while the tab is open.
  it.each([
    ["an untouched list keeps the one stored since the tab opened", null, "7"],
    ["an edited list is stored as typed", " 8, 9 ", "8, 9"],
  ])("Save with a new token: %s", async (_name, typed, sent) => {
    let stored = " 5 ";
    fake.answer("get_telegram_config", () => ({ token_configured: false, token_masked: "", allowed_users: stored, bot_running: false }));
    fake.answer("set_telegram_bot_token", { value: null });
    await mount();
    stored = "7";
    if (typed !== null) await type(form().querySelector("input:not([type=password])"), typed);
    await type(token(), "123:abc");
    await submit(form());
    await settle();
    expect(fake.callsOf("set_telegram_bot_token")).toEqual([{ token: "123:abc" }]);
    expect(fake.callsOf("set_telegram_allowed_users")).toEqual([{ userIds: sent }]);
    expect(form().querySelector<HTMLInputElement>("input:not([type=password])")!.value).toBe(stored);
  });

  it.each([
    { bot_running: true, token_configured: true, badge: "connected" },
    { bot_running: true, token_configured: false, badge: "not configured" },
    { bot_running: false, token_configured: true, badge: "token set" },
    { bot_running: false, token_configured: false, badge: "not configured" },
  ])("badge with running $bot_running and token $token_configured: $badge", async ({ badge, ...state }) => {
    fake.answer("get_telegram_config", { value: { token_masked: "", allowed_users: "", ...state } });
    await mount();
    expect(view.container.querySelector(".badge")?.textContent).toBe(badge);
  });

  it("tells that an empty list admits nobody", async () => {
    await mount();
    expect(form().textContent).toContain("Leave empty and nobody can use the bot.");
    expect(form().textContent).not.toContain("allow anyone");
  });
});

describe("the role choice", () => {
  let fake: FakeNative;
  afterEach(() => fake.uninstall());
  const roles = [
    { id: 3, name: "Analyst", skill_type: "role", is_active: true },
    { id: 4, name: "Off", skill_type: "role", is_active: false },
    { id: 5, name: "Site", skill_type: "site", is_active: true },
  ];

  it.each([
    ["reads the stored role", { value: "3" }, 3],
    ["starts with none when the setting is unreadable", { error: "no such command" }, null],
  ])("%s and stores a new choice", async (_name, stored, selected) => {
    fake = installFakeNative({ get_all_skills: { value: roles }, get_setting: stored, set_setting: { value: null } });
    const { value, view } = await mountHook(useRoles, (probe) => probe);
    expect(value().roles.map((r) => r.id)).toEqual([3]);
    expect(value().selected?.id ?? null).toBe(selected);
    await act(async () => value().select(null));
    await act(async () => value().select(3));
    await settle();
    expect(value().selected?.id).toBe(3);
    expect(fake.callsOf("set_setting")).toEqual([
      { key: "selected_role", value: "0" },
      { key: "selected_role", value: "3" },
    ]);
    await view.unmount();
  });
});
