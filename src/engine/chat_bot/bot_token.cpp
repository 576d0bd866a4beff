/*
 * Reads a bot token setting by key, turning an empty value into no token, so callers get either a
 * non-empty string or nothing.
 */
#include "engine/chat_bot/bot_token.hpp"

#include "settings/access.hpp"

namespace engine::chat_bot {

std::optional<std::string> read_bot_token(const configuration::state::ServiceAccess& app, std::string_view key) {
    auto token = settings::access::read_setting_value(app, std::string(key));
    if (token.empty()) return std::nullopt;
    return token;
}

}  // namespace engine::chat_bot
