#pragma once
// The catalogue of settings keys and the rules by which readers interpret their
// values. Every value is text: "true"/"false", decimal numbers, comma-separated
// lists; the empty text means not set (a missing row reads as empty).

#include <cstdint>
#include <optional>
#include <string_view>

namespace configuration::settings_keys {

// Written by the settings page (in the order it saves them).
inline constexpr std::string_view interval = "interval";
inline constexpr std::string_view is_dev_mode = "is_dev_mode";
inline constexpr std::string_view auto_start = "auto_start";
inline constexpr std::string_view api_choice = "api_choice";
inline constexpr std::string_view api_key_claude = "api_key_claude";
inline constexpr std::string_view api_key_claude_oauth = "api_key_claude_oauth";
inline constexpr std::string_view api_key_open_ai = "api_key_open_ai";
inline constexpr std::string_view api_key_grok = "api_key_grok";
inline constexpr std::string_view api_key_gemini = "api_key_gemini";
inline constexpr std::string_view use_pro_model = "use_pro_model";
inline constexpr std::string_view store_task_data = "store_task_data";
inline constexpr std::string_view model_claude = "model_claude";
inline constexpr std::string_view model_openai = "model_openai";
inline constexpr std::string_view model_openai_codex = "model_openai_codex";
inline constexpr std::string_view model_grok = "model_grok";
inline constexpr std::string_view model_gemini = "model_gemini";
inline constexpr std::string_view openai_codex_reasoning_effort = "openai_codex_reasoning_effort";

// Written by other commands.
inline constexpr std::string_view user_id = "user_id";
inline constexpr std::string_view selected_role = "selected_role";
inline constexpr std::string_view cloud_enabled = "cloud_enabled";
inline constexpr std::string_view telegram_bot_token = "telegram_bot_token";
inline constexpr std::string_view telegram_allowed_users = "telegram_allowed_users";
inline constexpr std::string_view discord_bot_token = "discord_bot_token";
inline constexpr std::string_view discord_allowed_users = "discord_allowed_users";
inline constexpr std::string_view openai_codex_access = "openai_codex_access";
inline constexpr std::string_view openai_codex_refresh = "openai_codex_refresh";
inline constexpr std::string_view openai_codex_expires_ms = "openai_codex_expires_ms";
inline constexpr std::string_view openai_codex_account_id = "openai_codex_account_id";

// Keys whose values are credentials: kept in the secret store when there is one,
// never logged, and shown to the page only masked (settings/credentials.hpp).
bool is_credential_key(std::string_view key);

// A yes/no setting: yes only for the exact text "true".
bool flag_value(std::string_view value);

// `cloud_enabled`: yes unless the value is exactly "0", "no", "off" or "false".
bool cloud_enabled_value(std::string_view value);

// `telegram_allowed_users` / `discord_allowed_users`: whether `user` (a decimal id)
// is in the comma-separated list. An empty list admits nobody.
bool allowed_users_admit(std::string_view list, std::string_view user);

// `selected_role`: the role's row id when the value is a positive whole number
// in decimal, with at most one leading "+" ("+2" is 2).
std::optional<std::int64_t> selected_role_id(std::string_view value);

}  // namespace configuration::settings_keys
