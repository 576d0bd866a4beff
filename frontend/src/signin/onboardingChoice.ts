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

// The settings after typing `key` under the stored choice; a stored choice that
// takes no key here (the proxy, for one) changes nothing.
export function withTypedKey(settings: Settings, key: string): Settings {
  switch (settings.api_choice) {
    case "claude":
      return { ...settings, api_key_claude: key };
    case "claude-subscription":
      return { ...settings, api_key_claude_oauth: key.trim() };
    case "openai":
      return { ...settings, api_key_open_ai: key };
    default:
      return settings;
  }
}
