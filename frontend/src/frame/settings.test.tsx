import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type Answer, type FakeNative } from "../native/fakeNative";
import { mountHook, settle } from "../testing/render";
import { DEFAULT_SETTINGS, settingsFromRows, type SettingRow, type Settings } from "./settingsRecord";
import { SettingsProvider, useSettings } from "./SettingsProvider";

const row = (setting_key: string, setting_value: string): SettingRow => ({ setting_key, setting_value });

describe("settings from stored rows", () => {
  it.each<[string, SettingRow[], Partial<Settings>]>([
    ["a missing interval reads 20", [], { interval: "20" }],
    ["an empty interval reads 20", [row("interval", "")], { interval: "20" }],
    ["a stored interval is kept", [row("interval", "10")], { interval: "10" }],
    ["flags are exactly 'true'", [row("store_task_data", "TRUE"), row("use_pro_model", "true")], { store_task_data: false, use_pro_model: true }],
    ["an empty flag is false", [row("store_task_data", "")], { store_task_data: false }],
    ["the first duplicate wins", [row("model_grok", "grok-a"), row("model_grok", "grok-b")], { model_grok: "grok-a" }],
    ["missing models take their defaults", [], { model_openai: "gpt-5", api_choice: "proxy" }],
    ["a masked key is carried as it came", [row("api_key_claude", "••••••••")], { api_key_claude: "••••••••" }],
  ])("%s", (_name, rows, expected) => {
    expect(settingsFromRows(rows)).toMatchObject(expected);
  });
});

describe("SettingsProvider", () => {
  let fake: FakeNative;
  beforeEach(() => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => {
    fake.uninstall();
    vi.restoreAllMocks();
  });

  async function mount() {
    const { value, view } = await mountHook(useSettings, (probe) => <SettingsProvider>{probe}</SettingsProvider>);
    return { seen: { get current() { return value(); } }, view };
  }

  it("keeps the defaults when the answer has the wrong shape", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake = installFakeNative({ get_latest_settings: { value: { interval: "5" } } });
    const { seen, view } = await mount();
    expect(seen.current?.settings).toEqual(DEFAULT_SETTINGS);
    expect(console.error).toHaveBeenCalledWith("invoke get_latest_settings Error:", expect.anything());
    await view.unmount();
  });

  it("loads the rows, then takes the autostart state when the shell answers", async () => {
    fake = installFakeNative({
      get_latest_settings: { value: [row("auto_start", "false"), row("interval", "")] },
      "plugin:autostart|is_enabled": { value: true },
    });
    const { seen, view } = await mount();
    expect(seen.current?.settings).toMatchObject({ interval: "20", auto_start: true });
    await view.unmount();
  });

  it("stores nothing when turning autostart on fails", async () => {
    fake = installFakeNative({ get_latest_settings: { value: [] } });
    const { seen, view } = await mount();
    const before = seen.current!.settings;
    await expect(seen.current!.update((stored) => ({ ...stored, auto_start: true, interval: "3" }))).rejects.toBe(
      "plugin:autostart|enable is not available yet",
    );
    await settle();
    expect(fake.callsOf("update_settings")).toEqual([]);
    expect(seen.current?.settings).toBe(before);
    await view.unmount();
  });

  it("fails update with the native text when saving fails, and keeps the record", async () => {
    fake = installFakeNative({ get_latest_settings: { value: [] }, update_settings: { error: "database is locked" } });
    const { seen, view } = await mount();
    const before = seen.current!.settings;
    await expect(seen.current!.update((stored) => ({ ...stored, model_grok: "grok-4" }))).rejects.toBe("database is locked");
    expect(seen.current?.settings).toBe(before);
    await view.unmount();
  });

  it("sends a burst of saves in order, so the last edit is the one kept", async () => {
    fake = installFakeNative({ get_latest_settings: { value: [] }, update_settings: { value: null, delayMs: 50 } });
    const { seen, view } = await mount();
    const typed = ["s", "sk", "sk-1"].map((key) => ({ ...seen.current!.settings, api_key_claude: key }));
    const saves = typed.map((next) => seen.current!.update((stored) => ({ ...stored, api_key_claude: next.api_key_claude })));
    await new Promise((resolve) => setTimeout(resolve, 25));
    expect(fake.callsOf("update_settings")).toHaveLength(1);
    await act(() => Promise.all(saves));
    expect(fake.callsOf("update_settings")).toEqual(typed.map((settings) => ({ settings })));
    expect(seen.current?.settings).toEqual(typed[2]);
    await view.unmount();
  });

  // Another process (the command-line tool) stores a provider with its key
  // while the page runs; the page's next change must keep both.
  it("makes a change to the record stored when it is written, keeping what was stored meanwhile", async () => {
    let rows = [row("api_choice", "proxy"), row("interval", "30")];
    fake = installFakeNative({ get_latest_settings: () => rows, update_settings: { value: null } });
    const { seen, view } = await mount();
    rows = [row("api_choice", "claude"), row("api_key_claude", "••••••••"), row("model_claude", "tool-model"), row("interval", "30")];
    await act(() => seen.current!.update((stored) => ({ ...stored, store_task_data: true })));
    const expected = { api_choice: "claude", api_key_claude: "••••••••", model_claude: "tool-model", interval: "30", store_task_data: true };
    expect(fake.callsOf("update_settings")).toEqual([{ settings: expect.objectContaining(expected) }]);
    expect(seen.current?.settings).toMatchObject(expected);
    await view.unmount();
  });

  it.each<[string, Answer, string]>([
    ["the read is refused", { error: "database is locked" }, "database is locked"],
    ["the read answers in another shape", { value: { api_choice: "claude" } }, "The stored settings could not be read"],
  ])("writes nothing when %s, and fails with why", async (_name, read, why) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake = installFakeNative({ get_latest_settings: { value: [row("api_choice", "openai")] }, update_settings: { value: null } });
    const { seen, view } = await mount();
    const before = seen.current!.settings;
    fake.answer("get_latest_settings", read);
    await expect(seen.current!.update((stored) => ({ ...stored, store_task_data: true }))).rejects.toBe(why);
    expect(fake.callsOf("update_settings")).toEqual([]);
    expect(seen.current?.settings).toBe(before);
    await view.unmount();
  });

  it("sends the masked key back untouched and publishes the new record", async () => {
    fake = installFakeNative({ get_latest_settings: { value: [row("api_key_open_ai", "••••••••")] }, update_settings: { value: null } });
    const { seen, view } = await mount();
    const next = { ...seen.current!.settings, model_openai: "gpt-5-mini" };
    await act(() => seen.current!.update((stored) => ({ ...stored, model_openai: "gpt-5-mini" })));
    await settle();
    expect(fake.callsOf("update_settings")).toEqual([{ settings: next }]);
    expect(fake.callsOf("update_settings")[0].settings).toMatchObject({ api_key_open_ai: "••••••••" });
    expect(seen.current?.settings).toEqual(next);
    await view.unmount();
  });
});
