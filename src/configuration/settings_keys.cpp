/*
 * Holds the value-reading rules that callers apply to raw settings text. Each rule is a pure
 * function of its arguments with no shared state. Credential detection is a lookup in a fixed list
 * of keys.
 */
#include "configuration/settings_keys.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace configuration::settings_keys {
namespace {

constexpr std::array credential_keys{
    api_key_claude,     api_key_claude_oauth, api_key_open_ai,     api_key_grok,
    api_key_gemini,     telegram_bot_token,   discord_bot_token,   openai_codex_access,
    openai_codex_refresh, openai_codex_account_id,
};

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Only spaces and tabs are trimmed; "  a b\t" gives "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool is_credential_key(std::string_view key) { return std::ranges::find(credential_keys, key) != credential_keys.end(); }

bool flag_value(std::string_view value) { return value == "true"; }

bool cloud_enabled_value(std::string_view value) {
    // Any other value counts as yes, including the empty text of an unset key.
    return value != "0" && value != "no" && value != "off" && value != "false";
}

bool allowed_users_admit(std::string_view list, std::string_view user) {
    const auto wanted = trim_blanks(user);
    // A blank user id never matches, even against a blank entry such as the one in "12,,34".
    if (wanted.empty()) return false;
    while (!list.empty()) {
        const auto comma = list.find(',');
        // For the list "12, 34" and the user " 34", the second trimmed entry "34" equals the
        // trimmed user.
        if (trim_blanks(list.substr(0, comma)) == wanted) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::optional<std::int64_t> selected_role_id(std::string_view value) {
    // A signed decimal: from_chars takes a leading "-" but not a "+".
    if (value.starts_with('+')) value.remove_prefix(1);
    // Rejects "", "-5", " 5" and "++5", because after at most one '+' is dropped the text must
    // start with a digit.
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value.front()))) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
    // Overflow, trailing text as in "12abc", and zero are all refused.
    if (error != std::errc() || end != value.data() + value.size() || id <= 0) return std::nullopt;
    return id;
}

}  // namespace configuration::settings_keys
