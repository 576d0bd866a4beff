import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SECRET_MASK } from "../src/frame/settingsRecord";
import { SETTINGS_TAB_ANSWERS, START_ANSWERS } from "./builtAnswers";
import { browserSession, openPage, SHOTS } from "./harness";

const row = (setting_key: string, setting_value: string) => ({ setting_key, setting_value });
const START = {
  ...START_ANSWERS,
  ...SETTINGS_TAB_ANSWERS,
  get_latest_settings: { value: [row("api_choice", "openai"), row("api_key_open_ai", SECRET_MASK), row("model_openai", ""), row("interval", "20")] },
  update_settings: { error: "database is locked" },
  get_telegram_config: { value: { token_configured: false, token_masked: "", allowed_users: "", bot_running: false } },
  get_discord_config: { value: { token_configured: false, token_masked: "", allowed_users: "", bot_running: false } },
  get_detected_cli_tools: { value: ["claude", "git"] },
  get_usage_stats: { value: { sessionsCount: 4, totalMinutes: 12, totalApiCalls: 30, currentMonthInputTokens: 1500, currentMonthCacheReadTokens: 500, totalInputTokens: 2_500_000 } },
};

const session = browserSession();

describe("settings in Chromium", { timeout: 180_000 }, () => {
  it("opens from the user menu; Save sends the key still masked and shows a failure, then the success", async () => {
    const run = await openPage(session, START);
    const { page } = run;
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.waitFor();
    // Its switches look like the other screens': a drawn track, not a bare check box.
    const tracks = await dialog.getByRole("switch").evaluateAll((switches) =>
      switches.map((s) => (s.nextElementSibling?.classList.contains("switch__track") ? Math.round(s.nextElementSibling.getBoundingClientRect().width) : 0)),
    );
    expect(tracks.length).toBeGreaterThan(0);
    expect(tracks).toEqual(tracks.map(() => 34));
    expect(await dialog.getByLabel("API Key:").inputValue()).toBe(SECRET_MASK);
    const model = dialog.getByLabel("Model:");
    expect(await model.getAttribute("placeholder")).toBe("gpt-5");
    await model.fill("gpt-5-mini");
    await model.press("Enter");
    await expect.poll(() => page.locator(".toast--error").textContent()).toContain("Couldn't save settings");
    expect(await page.locator(".toast--error").textContent()).toContain("database is locked");
    await page.screenshot({ path: join(SHOTS, "settings-save-failed.png") });

    await run.answer("update_settings", { value: null });
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => page.locator(".toast--success").textContent()).toContain("Settings saved successfully");
    const saved = await run.callsOf("update_settings");
    expect(saved).toHaveLength(2);
    for (const call of saved) expect(call.settings).toMatchObject({ api_choice: "openai", api_key_open_ai: SECRET_MASK, model_openai: "gpt-5-mini", interval: "20" });

    await dialog.getByRole("tab", { name: "General" }).focus();
    for (const tab of ["Remote", "Telegram", "Discord", "Account", "Tools", "Usage"]) {
      await page.keyboard.press("ArrowRight");
      expect(await dialog.getByRole("tab", { selected: true }).textContent()).toBe(tab);
      await page.screenshot({ path: join(SHOTS, `settings-${tab.toLowerCase()}.png`) });
    }
    expect(await dialog.getByRole("tabpanel").textContent()).toContain("1.5k");
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("keeps the unsaved edits of the other fields when Autostart is switched", async () => {
    const run = await openPage(session, {
      ...START,
      update_settings: { value: null },
      "plugin:autostart|is_enabled": { value: false },
      "plugin:autostart|enable": { value: null },
    });
    const { page } = run;
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByLabel("Model:").fill("gpt-5-mini");
    await dialog.getByRole("switch", { name: "Store Task Data:" }).check();
    await dialog.getByLabel("API Key:").fill("sk-new");

    await dialog.getByRole("switch", { name: "Autostart Vestrel:" }).check();
    await expect.poll(() => run.callsOf("update_settings")).toHaveLength(1);
    expect(await run.callsOf("plugin:autostart|enable")).toHaveLength(1);
    // As the shell's own facility would, it now says autostart is on; Save reads it again.
    await run.answer("plugin:autostart|is_enabled", { value: true });
    expect((await run.callsOf("update_settings"))[0].settings).toMatchObject({ auto_start: true, model_openai: "gpt-5", store_task_data: false, api_key_open_ai: SECRET_MASK });
    expect(await dialog.getByRole("switch", { name: "Autostart Vestrel:" }).isChecked()).toBe(true);
    expect(await dialog.getByLabel("Model:").inputValue()).toBe("gpt-5-mini");
    expect(await dialog.getByRole("switch", { name: "Store Task Data:" }).isChecked()).toBe(true);
    expect(await dialog.getByLabel("API Key:").inputValue()).toBe("sk-new");

    await dialog.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => run.callsOf("update_settings")).toHaveLength(2);
    expect((await run.callsOf("update_settings"))[1].settings).toMatchObject({ auto_start: true, model_openai: "gpt-5-mini", store_task_data: true, api_key_open_ai: "sk-new" });
    expect(run.problems).toEqual([]);
    await run.finish();
  });
  // The note promises the kernel's boundary only where it holds: in the modes
  // that ask, with the boundary present. Full mode runs commands as they are;
  // Deny runs none.
  it("the Tools tab's note holds in every terminal mode, with and without the boundary", async () => {
    const KERNEL = "held to the workspace folder by the kernel";
    const FALLBACK = "the agent asks you first before the uses of a program it knows";
    const cases: [string, boolean, string | null][] = [
      ["Allowlist", true, KERNEL],
      ["Allowlist", false, FALLBACK],
      ["AskAll", true, KERNEL],
      ["AskAll", false, FALLBACK],
      ["Full", true, null],
      ["Full", false, null],
      ["Deny", true, null],
      ["Deny", false, null],
    ];
    const run = await openPage(session, START);
    const { page } = run;
    const dialog = page.getByRole("dialog", { name: "Settings" });
    for (const [mode, boundary, expected] of cases) {
      await run.answer("get_terminal_permissions", { value: { security_mode: mode, kernel_confinement: boundary } });
      await page.getByRole("button", { name: "Account" }).click();
      await page.getByRole("menuitem", { name: "Settings" }).click();
      await dialog.getByRole("tab", { name: "Tools" }).click();
      const panel = dialog.getByRole("tabpanel");
      // The policy is asked for together with the tools; their answers show together.
      await panel.getByRole("list", { name: "Detected tools" }).waitFor();
      const said = async () => {
        const text = (await panel.textContent()) ?? "";
        return [KERNEL, FALLBACK].filter((sentence) => text.includes(sentence));
      };
      await expect.poll(said, { message: `${mode} with the boundary ${boundary ? "present" : "absent"}` }).toEqual(expected ? [expected] : []);
      await page.keyboard.press("Escape");
      await expect.poll(() => dialog.count()).toBe(0);
    }
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});
