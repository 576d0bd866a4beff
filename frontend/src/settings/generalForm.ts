import { editedFields as editedRecordFields } from "../frame/recordEdits";
import { DEFAULT_SETTINGS, type Settings } from "../frame/settingsRecord";

// The General tab's form: the part of the settings record it edits.
// Autostart is not part of it: its switch acts at once.
export type GeneralForm = Pick<
  Settings,
  | "api_choice"
  | "api_key_open_ai"
  | "api_key_claude"
  | "api_key_claude_oauth"
  | "api_key_grok"
  | "api_key_gemini"
  | "use_pro_model"
  | "store_task_data"
  | "model_claude"
  | "model_openai"
  | "model_grok"
  | "model_gemini"
  | "model_openai_codex"
  | "openai_codex_reasoning_effort"
>;

type ModelField = "model_claude" | "model_openai" | "model_openai_codex" | "model_grok" | "model_gemini";
type KeyField = "api_key_open_ai" | "api_key_claude" | "api_key_grok" | "api_key_gemini";

export interface Provider {
  value: string;
  label: string;
  model?: ModelField;
  // The model the native side runs when the field is blank.
  defaultModel?: string;
  key?: KeyField;
}

// The defaults are the ones the native side runs with when a model field is
// blank, so the placeholders tell what a blank field means.
const DEFAULT = DEFAULT_SETTINGS;

export const PROVIDERS: Provider[] = [
  { value: "proxy", label: "Vestrel Cloud" },
  { value: "claude", label: "Claude (API key)", model: "model_claude", defaultModel: DEFAULT.model_claude, key: "api_key_claude" },
  { value: "claude-subscription", label: "Claude (Subscription)", model: "model_claude", defaultModel: DEFAULT.model_claude },
  { value: "openai", label: "OpenAI (API key)", model: "model_openai", defaultModel: DEFAULT.model_openai, key: "api_key_open_ai" },
  { value: "openai-codex", label: "ChatGPT (Subscription)", model: "model_openai_codex", defaultModel: DEFAULT.model_openai_codex },
  { value: "grok", label: "Grok", model: "model_grok", defaultModel: DEFAULT.model_grok, key: "api_key_grok" },
  { value: "gemini", label: "Gemini", model: "model_gemini", defaultModel: DEFAULT.model_gemini, key: "api_key_gemini" },
];

export function providerOf(choice: string): Provider {
  return PROVIDERS.find((p) => p.value === choice) ?? PROVIDERS[0];
}

export const EFFORTS = [
  { value: "minimal", label: "Minimal (fastest)" },
  { value: "low", label: "Low" },
  { value: "medium", label: "Medium (default)" },
  { value: "high", label: "High" },
  { value: "xhigh", label: "Extra high (slowest)" },
];

export function normaliseEffort(effort: unknown): string {
  return EFFORTS.some((e) => e.value === effort) ? (effort as string) : "medium";
}

export function formFromSettings(settings: Settings): GeneralForm {
  const { is_dev_mode: _dev, interval: _interval, auto_start: _autostart, ...form } = settings;
  return { ...form, openai_codex_reasoning_effort: normaliseEffort(settings.openai_codex_reasoning_effort) };
}

// The form after the stored record changed from `before` to `after` (a load,
// a save, the autostart switch): a field takes the stored value only when that
// value changed, so the user's unsaved edits of the other fields stay.
export function rebaseForm(form: GeneralForm, before: Settings, after: Settings): GeneralForm {
  return { ...form, ...editedFields(formFromSettings(after), before) };
}

// The fields the user changed since the form was filled from (or last rebased
// onto) `filledFrom`.
export function editedFields(form: GeneralForm, filledFrom: Settings): Partial<GeneralForm> {
  return editedRecordFields(form, formFromSettings(filledFrom));
}

// What "Save" stores: the record as stored now with the user's edits laid
// over it, so a field stored meanwhile by someone else (a key, the provider)
// stays unless the user changed it too. The fields the form does not hold
// pass through, and the effort is stored as the form shows it.
export function settingsWithForm(stored: Settings, edits: Partial<GeneralForm>): Settings {
  const next = { ...stored, ...edits };
  return { ...next, openai_codex_reasoning_effort: normaliseEffort(next.openai_codex_reasoning_effort) };
}
