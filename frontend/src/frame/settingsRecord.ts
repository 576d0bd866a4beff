// The page's copy of the native settings record and the rule that builds it
// from the stored key/value rows (all values are text there).

export interface Settings {
  is_dev_mode: boolean;
  interval: string;
  auto_start: boolean;
  api_choice: string;
  api_key_claude: string;
  api_key_claude_oauth: string;
  api_key_open_ai: string;
  api_key_grok: string;
  api_key_gemini: string;
  use_pro_model: boolean;
  store_task_data: boolean;
  model_claude: string;
  model_openai: string;
  model_grok: string;
  model_gemini: string;
  model_openai_codex: string;
  openai_codex_reasoning_effort: string;
}

export interface SettingRow {
  setting_key: string;
  setting_value: string;
}

// What a stored secret reads as; sent back, it means "unchanged".
export const SECRET_MASK = "••••••••";

export const DEFAULT_SETTINGS: Settings = {
  is_dev_mode: false,
  interval: "10",
  auto_start: false,
  api_choice: "proxy",
  api_key_claude: "",
  api_key_claude_oauth: "",
  api_key_open_ai: "",
  api_key_grok: "",
  api_key_gemini: "",
  use_pro_model: false,
  store_task_data: false,
  model_claude: "claude-sonnet-4-5-20250929",
  model_openai: "gpt-5",
  model_grok: "grok-3",
  model_gemini: "gemini-2.5-flash",
  model_openai_codex: "gpt-5.5",
  openai_codex_reasoning_effort: "medium",
};

// A loaded record falls back to these when a row is missing or empty; note
// `interval`, whose fallback after a load differs from its page default.
const LOADED_FALLBACKS: Partial<Record<keyof Settings, string>> = {
  interval: "20",
  api_choice: DEFAULT_SETTINGS.api_choice,
  model_claude: DEFAULT_SETTINGS.model_claude,
  model_openai: DEFAULT_SETTINGS.model_openai,
  model_grok: DEFAULT_SETTINGS.model_grok,
  model_gemini: DEFAULT_SETTINGS.model_gemini,
  model_openai_codex: DEFAULT_SETTINGS.model_openai_codex,
  openai_codex_reasoning_effort: DEFAULT_SETTINGS.openai_codex_reasoning_effort,
};

export function isSettingRows(value: unknown): value is SettingRow[] {
  return (
    Array.isArray(value) &&
    value.every(
      (row) =>
        row !== null &&
        typeof row === "object" &&
        typeof (row as SettingRow).setting_key === "string" &&
        typeof (row as SettingRow).setting_value === "string",
    )
  );
}

// Field by field: a read that found what the page holds changes nothing.
export function sameSettings(a: Settings, b: Settings): boolean {
  return (Object.keys(DEFAULT_SETTINGS) as (keyof Settings)[]).every((key) => a[key] === b[key]);
}

export function settingsFromRows(rows: SettingRow[]): Settings {
  // The first row of a key wins.
  const values = new Map<string, string>();
  for (const row of rows) if (!values.has(row.setting_key)) values.set(row.setting_key, row.setting_value);
  const record = { ...DEFAULT_SETTINGS } as Record<keyof Settings, string | boolean>;
  for (const key of Object.keys(DEFAULT_SETTINGS) as (keyof Settings)[]) {
    const value = values.get(key) ?? "";
    record[key] = typeof DEFAULT_SETTINGS[key] === "boolean" ? value === "true" : value || (LOADED_FALLBACKS[key] ?? "");
  }
  return record as unknown as Settings;
}
