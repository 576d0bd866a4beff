import type { Settings } from "../frame/settingsRecord";

export const ONBOARDING_CHOICES = [
  { value: "claude", label: "Claude (API key)" },
  { value: "claude-subscription", label: "Claude (Subscription)" },
  { value: "openai", label: "OpenAI (API key)" },
  { value: "openai-codex", label: "ChatGPT (Subscription)" },
] as const;

// The choice the picker shows: the stored one when it is offered, else the first.
export function shownChoice(stored: string): string {
  return ONBOARDING_CHOICES.some((choice) => choice.value === stored) ? stored : "claude";
}

// The settings after typing `key` with `choice` shown in the picker: what the
// user sees chosen is stored with the key, so a stored choice the picker does
// not offer (the proxy, for one) cannot swallow it.
export function withTypedKey(settings: Settings, choice: string, key: string): Settings {
  switch (choice) {
    case "claude":
      return { ...settings, api_choice: choice, api_key_claude: key };
    case "claude-subscription":
      return { ...settings, api_choice: choice, api_key_claude_oauth: key.trim() };
    case "openai":
      return { ...settings, api_choice: choice, api_key_open_ai: key };
    default:
      return settings;
  }
}
