import { describe, expect, it } from "vitest";
import { roleTooltip, selectedRoleId } from "../main/roles";
import { DEFAULT_SETTINGS, SECRET_MASK, type Settings } from "../frame/settingsRecord";
import { editedFields, formFromSettings, normaliseEffort, rebaseForm, settingsWithForm, type GeneralForm } from "./generalForm";
import { editSecret, oauthBadge } from "./secretField";
import { cacheHitRate, formatTokens, totalIn } from "./usageFigures";

const M = SECRET_MASK;

describe("usage figures", () => {
  it.each<[number | undefined | null, string]>([
    [undefined, "0"],
    [null, "0"],
    [999, "999"],
    [1_000, "1.0k"],
    [1_450, "1.4k"],
    [1_460, "1.5k"],
    [999_999, "1000.0k"],
    [1_000_000, "1.00M"],
    [2_345_678, "2.35M"],
  ])("%s tokens read %s", (count, text) => {
    expect(formatTokens(count)).toBe(text);
  });

  it.each([
    ["nothing sent reads 0, not NaN", {}, 0],
    ["only cache reads", { cacheRead: 50 }, 100],
    ["a third read from cache", { input: 100, cacheRead: 100, cacheCreation: 100 }, 33],
    ["a half rounds up", { input: 1, cacheRead: 1 }, 50],
    ["0.5 % rounds to 1", { input: 199, cacheRead: 1 }, 1],
    ["cache writes count as sent", { cacheRead: 1, cacheCreation: 3 }, 25],
  ])("hit rate: %s", (_name, counts, rate) => {
    expect(cacheHitRate(counts)).toBe(rate);
  });

  it("total in adds the three inputs and takes a missing one as 0", () => {
    expect(totalIn({ input: 1, cacheRead: 20, cacheCreation: 300 })).toBe(321);
    expect(totalIn({ cacheRead: 5 })).toBe(5);
  });
});

describe("general form", () => {
  it.each([
    ["minimal", "minimal"],
    ["low", "low"],
    ["high", "high"],
    ["xhigh", "xhigh"],
    ["extreme", "medium"],
    ["", "medium"],
    ["HIGH", "medium"],
    [undefined, "medium"],
  ])("effort %s reads %s", (stored, shown) => {
    expect(normaliseEffort(stored)).toBe(shown);
  });

  it("fills from the record with the effort normalised, and saves it back so", () => {
    const form = formFromSettings({ ...DEFAULT_SETTINGS, openai_codex_reasoning_effort: "extreme" });
    expect(form.openai_codex_reasoning_effort).toBe("medium");
    expect(settingsWithForm(DEFAULT_SETTINGS, form).openai_codex_reasoning_effort).toBe("medium");
  });

  it("keeps hidden fields, stored masks and the fields it does not edit when saving", () => {
    const record = { ...DEFAULT_SETTINGS, is_dev_mode: true, interval: "35", api_choice: "claude", api_key_claude: M, model_claude: "my-model" };
    const form = { ...formFromSettings(record), api_choice: "proxy" };
    expect(settingsWithForm(record, form)).toEqual({ ...record, api_choice: "proxy" });
  });

  describe("what Save stores", () => {
    const filled = { ...DEFAULT_SETTINGS, api_choice: "openai", api_key_open_ai: M, openai_codex_reasoning_effort: "extreme" };
    // What another process stored after the form was filled.
    const now = { ...filled, api_choice: "claude", api_key_claude: M, model_claude: "tool-model" };
    it.each<[string, Partial<GeneralForm>, Partial<GeneralForm>, Partial<Settings>]>([
      ["an untouched form edits nothing, an effort it could not show included", {}, {}, { api_choice: "claude", api_key_claude: M, openai_codex_reasoning_effort: "medium" }],
      ["an edit is laid over what is stored now", { store_task_data: true }, { store_task_data: true }, { api_choice: "claude", model_claude: "tool-model", store_task_data: true }],
      ["an edit of a field stored meanwhile wins", { api_choice: "grok" }, { api_choice: "grok" }, { api_choice: "grok", api_key_claude: M }],
      ["a field edited back to what was shown is no edit", { model_grok: DEFAULT_SETTINGS.model_grok }, {}, { api_choice: "claude" }],
    ])("%s", (_name, typed, edits, stored) => {
      const form = { ...formFromSettings(filled), ...typed };
      expect(editedFields(form, filled)).toEqual(edits);
      expect(settingsWithForm(now, editedFields(form, filled))).toMatchObject(stored);
    });
  });

  describe("after the stored record changed", () => {
    const stored = { ...DEFAULT_SETTINGS, api_choice: "openai", api_key_open_ai: M, model_openai: "" };
    const edited = { ...formFromSettings(stored), model_openai: "gpt-5-mini", store_task_data: true, api_key_open_ai: "sk-new" };
    it.each([
      ["the autostart switch keeps every edit", { ...stored, auto_start: true }, edited],
      ["a stored change of another field comes in beside the edits", { ...stored, model_grok: "grok-x" }, { ...edited, model_grok: "grok-x" }],
      ["a stored change of an edited field wins", { ...stored, model_openai: "gpt-4.1" }, { ...edited, model_openai: "gpt-4.1" }],
      ["a save of the edits keeps them", settingsWithForm(stored, edited), edited],
    ])("%s", (_name, after, expected) => {
      expect(rebaseForm(edited, stored, after)).toEqual(expected);
    });
  });
});

describe("secret fields", () => {
  it.each([
    ["typing after the mask keeps only the typed text", M, `${M}k`, M, "k"],
    ["typing before the mask keeps only the typed text", M, `k${M}`, M, "k"],
    ["deleting from the mask clears it", M, M.slice(1), M, ""],
    ["a paste over the whole mask is taken whole", M, "sk-new", M, "sk-new"],
    ["once typed into, the field edits normally", "sk", "sk-", M, "sk-"],
    ["a field with no stored key edits normally", "", "a", M, "a"],
    ["a typed text equal to the mask after an edit stays", "x", M, M, M],
  ])("%s", (_name, previous, next, mask, result) => {
    expect(editSecret(previous, next, mask)).toBe(result);
  });

  it.each([
    ["empty", "", { text: "Not configured", tone: "grey" }],
    ["a held mask says nothing of shape or length", M, { text: "Token saved", tone: "grey" }],
    ["a typed token with the prefix", "sk-ant-oat01-abc", { text: "Token looks valid", tone: "green", length: 16 }],
    ["ten characters without the prefix", "abcdefghij", { text: "Expected prefix sk-ant-oat01-", tone: "orange", length: 10 }],
  ])("subscription token badge: %s", (_name, token, badge) => {
    expect(oauthBadge(token, M)).toEqual(badge);
  });
});

describe("roles", () => {
  const role = (description: string, content: string) => ({ description, content });
  it.each([
    ["the description first", role("Writes copy", "# Heading — ignored."), "Writes copy"],
    ["else the clause after the em dash, capitalised", role("", "Analyst — digs into numbers. Then more"), "Digs into numbers"],
    ["an em dash with nothing after falls back to the line", role("", "Plain —  "), "Plain —  "],
    ["a short first line whole", role("", "Be brief\nsecond line"), "Be brief"],
    ["a first line of 60 stays whole", role("", "x".repeat(60)), "x".repeat(60)],
    ["a longer line is cut to 57 and dots", role("", "y".repeat(61)), `${"y".repeat(57)}...`],
  ])("tooltip: %s", (_name, r, text) => {
    expect(roleTooltip(r)).toBe(text);
  });

  it.each<[unknown, number | null]>([
    ["7", 7],
    ["0", null],
    ["", null],
    ["-3", null],
    ["3abc", null],
    ["1.5", null],
    [null, null],
  ])("stored role %j selects %j", (stored, id) => {
    expect(selectedRoleId(stored)).toBe(id);
  });
});
